// What the two terminal displays share: the terminal in raw mode on its
// alternate screen, the keys read from it, its size followed through
// resizes, and a frame of cells of which only the changed ones are sent.
// Each display composes the frame from the handheld's screen.
#pragma once

#include <deque>
#include <span>
#include <string>
#include <vector>

#include "host/display/display.h"
#include "host/display/terminal_frame.h"
#include "host/display/terminal_keys.h"
#include "host/display/terminal_mode.h"

namespace zh {

class TerminalDisplay : public Display {
public:
    void show(const zm::Screen& screen) override;
    bool wait_key(uint16_t& key) override;
    bool key_waiting() override;
    bool on_terminal() const override { return true; }
    // Which signal ended a key wait, if one did, then the size note.
    std::string closing_note() const final;

protected:
    // `styles` as for TerminalFrame; `status` is the line below the picture;
    // the display shows the whole screen on needed_cols x needed_rows cells.
    TerminalDisplay(std::vector<std::string> styles, std::string status, int needed_cols,
                    int needed_rows);
    // Takes over the terminal and clears it; false with a message when it
    // cannot.
    bool start(std::string& error);

    // Sets the cells of the next frame for screen() on a terminal of
    // frame.cols() x frame.rows().
    virtual void compose(TerminalFrame& frame) = 0;
    // What the display says after it has closed about a terminal too small
    // for it; empty when it never was.
    virtual std::string size_note() const = 0;
    // The smallest terminal seen smaller than needed (by its cells); 0 x 0
    // while none was.
    int smallest_cols() const { return smallest_cols_; }
    int smallest_rows() const { return smallest_rows_; }
    const zm::Screen& screen() const { return screen_; }
    const std::string& status() const { return status_; }

private:
    // wait_key's loop, run while stop signals are only noted.
    bool next_key(uint16_t& key);
    // Composes and sends what changed; after a resize, all of it.
    void draw(bool resized);
    // Reads the terminal's size, noting it when it is too small.
    void read_size(int& cols, int& rows);
    // Reads the bytes standing ready on standard input, without waiting;
    // false on end of input or a read error.
    bool read_input();

    TerminalMode mode_;
    TerminalKeyDecoder decoder_;
    std::deque<uint16_t> pending_;
    bool input_closed_ = false;
    TerminalFrame frame_;
    std::string status_;
    int needed_cols_, needed_rows_;
    int smallest_cols_ = 0, smallest_rows_ = 0;
    zm::Screen screen_;
};

// The size of the terminal on standard output, 80 x 24 when it says none.
void terminal_size(int& cols, int& rows);

// For a line on a terminal cols wide: the first of the wordings (longest
// first) that fits, else the last one cut to fit.
std::string longest_fitting(std::span<const std::string> wordings, int cols);

}  // namespace zh
