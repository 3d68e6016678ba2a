// --display terminal: the screen drawn in braille cells on the terminal's
// alternate screen, keys read in raw mode. A terminal smaller than 320 x 50
// cells shows the middle of the screen under a warning line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/display/terminal_display.h"

namespace zh {

class BrailleDisplay : public TerminalDisplay {
public:
    // Takes over the terminal, which is given back when the display is
    // dropped; null with a message when it cannot. `status` goes on the
    // line below the picture when there is room for it.
    static std::unique_ptr<BrailleDisplay> open(const std::string& status, std::string& error);

    // A line for the error stream once the terminal is back, empty when there
    // is none: says when the terminal was too small for the whole screen.
    std::string size_note() const override;

private:
    explicit BrailleDisplay(const std::string& status);
    void compose(TerminalFrame& frame) override;
};

// The frame of the display: its styles, and its cells for `screen` on a
// terminal of frame.cols() x frame.rows().
std::vector<std::string> braille_styles();
void compose_braille(const zm::Screen& screen, const std::string& status, TerminalFrame& frame);
// The warning line of a terminal of cols x rows too small for the screen:
// the longest wording that fits, each saying what to do.
std::string braille_size_warning(int cols, int rows);

}  // namespace zh
