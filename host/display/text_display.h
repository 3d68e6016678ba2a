// --display text: the screen as 80 x 25 character cells (text_screen.h) in
// the terminal's own font, reverse video where the screen is dark, the key
// line below; keys read in raw mode as for the braille display. A terminal
// with fewer cells shows the rows and columns that hold what is drawn, or
// the window that waits for a key; when not even that fits, one line says
// what size it needs, and keys typed meanwhile are not taken.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/display/terminal_display.h"

namespace zh {

class TextDisplay : public TerminalDisplay {
public:
    // Takes over the terminal, which is given back when the display is
    // dropped; null with a message when it cannot.
    static std::unique_ptr<TextDisplay> open(const BoxKeys& keys, std::string& error);

private:
    explicit TextDisplay(const BoxKeys& keys);
    bool compose(TerminalFrame& frame) override;
};

// The frame of the display: its styles, and its cells for `screen` and
// the strings drawn on it on a terminal of frame.cols() x frame.rows();
// false when it cannot show the box that waits. `dropped` keys were not
// taken since it last could; `not_taken` keys typed before the box showed
// were dropped (the key line says so).
std::vector<std::string> text_styles();
bool compose_text(const zm::Screen& screen, std::span<const zm::DrawnText> texts,
                  const ScreenBoxes& boxes, const BoxKeys& keys, int dropped, TerminalFrame& frame,
                  int not_taken = 0);

}  // namespace zh
