// --display terminal: the screen drawn in braille cells on the terminal's
// alternate screen, keys read in raw mode. Only rows that changed since the
// last picture are sent again. A terminal smaller than 320 x 50 cells shows
// the middle of the screen under a warning line.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/display/terminal_keys.h"
#include "host/display/terminal_mode.h"
#include "host/display/display.h"

namespace zh {

class BrailleDisplay : public Display {
public:
    // Takes over the terminal, which is given back when the display is
    // dropped; null with a message when it cannot.
    static std::unique_ptr<BrailleDisplay> open(std::string& error);

    void show(const zm::Screen& screen) override;
    bool wait_key(uint16_t& key) override;
    bool key_waiting() override;

    // A line for the error stream once the terminal is back, empty when there
    // is none: says when the terminal was too small for the whole screen.
    std::string closing_note() const override;
    bool on_terminal() const override { return true; }

private:
    BrailleDisplay() = default;
    void read_size();
    void draw(bool everything);
    // Reads the bytes standing ready on standard input, without waiting;
    // false on end of input or a read error.
    bool read_input();

    TerminalMode mode_;
    TerminalKeyDecoder decoder_;
    std::deque<uint16_t> pending_;
    bool input_closed_ = false;
    int cols_ = 0, rows_ = 0;
    int smallest_cols_ = 0, smallest_rows_ = 0;  // seen while too small
    zm::Screen screen_;
    std::vector<std::string> drawn_;  // terminal lines as last sent
};

}  // namespace zh
