// --display text: the screen as 80 x 25 character cells (text_screen.h) in
// the terminal's own font, reverse video where the screen is dark, the
// answer keys on a status line below; keys read in raw mode as for the
// braille display. A terminal smaller than 80 x 25 cells shows one line
// saying what size it needs.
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
    static std::unique_ptr<TextDisplay> open(const std::string& status, std::string& error);

    bool follow_texts(const std::vector<zm::DrawnText>& texts) override;
    // Says when the terminal was too small to show the screen.
    std::string size_note() const override;

private:
    explicit TextDisplay(const std::string& status);
    void compose(TerminalFrame& frame) override;

    const std::vector<zm::DrawnText>* texts_ = nullptr;
};

// The frame of the display: its styles, and its cells for `screen` and
// the strings drawn on it on a terminal of frame.cols() x frame.rows().
std::vector<std::string> text_styles();
void compose_text(const zm::Screen& screen, std::span<const zm::DrawnText> texts,
                  const std::string& status, TerminalFrame& frame);

// The line a terminal of `cols` columns shows when it is smaller than the
// text display: the longest wording that fits.
std::string text_size_message(int cols, int rows);

}  // namespace zh
