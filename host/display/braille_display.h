// --display braille: the screen drawn in braille cells on the terminal's
// alternate screen, keys read in raw mode. A terminal smaller than 320 x 51
// cells shows what is drawn, or the window that waits for a key, under a
// line that says so; when not even that fits, only a line that says what to
// do, and keys typed meanwhile are not taken.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/display/terminal_display.h"

namespace zh {

class BrailleDisplay : public TerminalDisplay {
public:
    // Takes over the terminal, which is given back when the display is
    // dropped; null with a message when it cannot.
    static std::unique_ptr<BrailleDisplay> open(const BoxKeys& keys, std::string& error);

private:
    explicit BrailleDisplay(const BoxKeys& keys);
    bool compose(TerminalFrame& frame) override;
};

// The frame of the display: its styles, and its cells for `screen` on a
// terminal of frame.cols() x frame.rows(); false when it cannot show the box
// that waits. `dropped` keys were not taken since it last could.
std::vector<std::string> braille_styles();
bool compose_braille(const zm::Screen& screen, const ScreenBoxes& boxes, const BoxKeys& keys,
                     int dropped, TerminalFrame& frame);
// The line above a part of the screen on a terminal of cols x rows: the
// longest wording that fits, each saying what to do.
std::string braille_part_warning(int cols, int rows);

}  // namespace zh
