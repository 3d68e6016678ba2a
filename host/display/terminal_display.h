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
#include "host/display/key_line.h"
#include "host/display/screen_boxes.h"
#include "host/display/terminal_frame.h"
#include "host/display/terminal_keys.h"
#include "host/display/terminal_mode.h"
#include "host/display/typed_ahead.h"

namespace zh {

class TerminalDisplay : public Display {
public:
    void show(const zm::Screen& screen) override;
    // While the terminal cannot show the box that waits (the focused
    // window, whole), a key typed is dropped: the user never answers a box
    // they cannot see. Nor one they have not seen yet: when another box
    // comes to wait, the keys typed before its frame was sent are dropped
    // (see TypedAhead). Keys from a key script never come here.
    bool wait_key(uint16_t& key) override;
    bool key_waiting() override;
    bool on_terminal() const override { return true; }
    bool follow_texts(const std::vector<zm::DrawnText>& texts) override;
    // Which signal (or Ctrl+C) ended a key wait, if one did.
    std::string interruption() const final;
    // The keys that went to no box, then what the terminal was too small for.
    std::string closing_note() const final;

protected:
    // `styles` as for TerminalFrame; `keys` for the key line.
    TerminalDisplay(std::vector<std::string> styles, BoxKeys keys);
    // Takes over the terminal and clears it; false with a message when it
    // cannot.
    bool start(std::string& error);

    // Sets the cells of the next frame for screen() on a terminal of
    // frame.cols() x frame.rows(); false when it cannot show the box that
    // waits for a key.
    virtual bool compose(TerminalFrame& frame) = 0;
    const zm::Screen& screen() const { return screen_; }
    std::span<const zm::DrawnText> texts() const;
    const ScreenBoxes& boxes() const { return boxes_; }
    const BoxKeys& keys() const { return keys_; }
    // Keys dropped since the box was last shown.
    int keys_dropped() const { return keys_dropped_; }
    // Keys typed before the box that waits was shown, dropped.
    int keys_not_taken() const { return not_taken_; }

private:
    // wait_key's loop, run while stop signals are only noted.
    bool next_key(uint16_t& key);
    // Whether a key typed now goes to the program; counts it when not.
    bool taken(const TimedKey& key);
    // Drops the keys typed until now, those read and those the terminal
    // holds, and counts them.
    int drop_typed_ahead();
    // Moves the keys the decoder has whole to pending_, noting a Ctrl+Z.
    void decode();
    // Ctrl+Z: the process stops with the terminal given back, and redraws
    // once it is continued.
    void give_way_to_shell();
    // Composes and sends what changed; after a resize, all of it.
    void draw(bool resized);
    // Reads the bytes standing ready on standard input, without waiting;
    // false on end of input or a read error. `got`: whether any were there.
    bool read_input(bool* got = nullptr);

    TerminalMode mode_;
    TerminalKeyDecoder decoder_;
    std::deque<TimedKey> pending_;
    bool suspend_wanted_ = false;
    bool input_closed_ = false;
    TerminalFrame frame_;
    BoxKeys keys_;
    const std::vector<zm::DrawnText>* texts_ = nullptr;
    zm::Screen screen_;
    ScreenBoxes boxes_;
    bool box_shown_ = true;
    int keys_dropped_ = 0, keys_dropped_total_ = 0;
    TypedAhead typed_ahead_;
    int not_taken_ = 0, not_taken_total_ = 0;
    HeldKey held_;
    int held_dropped_ = 0;  // repeats of a held key dropped
    // The smallest terminal (by its cells) that could not show the box;
    // 0 x 0 while there was none.
    int blind_cols_ = 0, blind_rows_ = 0;
};

// Which of the screen's cells a terminal shows: the rows and columns that
// hold everything drawn when they fit, else the focused window with its
// shadow when that fits, else none.
struct TerminalView {
    bool shown = false;                // the focused window is wholly in view
    int first_col = 0, first_row = 0;  // the screen's cell at the top left
    int cols = 0, rows = 0;            // the screen's cells shown
    bool key_line = false;             // a row is left below them
    // The cells that the focused window takes (everything drawn when no
    // window is found).
    int box_cols = 0, box_rows = 0;
};

// For cells of cell_w x cell_h pixels, on cols x rows terminal cells.
TerminalView choose_view(const ScreenBoxes& boxes, int cell_w, int cell_h, int cols, int rows);

// The one line a terminal of cols x rows shows while it cannot show the
// box: that keys are not taken (and how many were dropped), and what to do;
// `other` is another way out ("--display text"), empty when there is none.
std::string blind_message(int cols, int rows, const TerminalView& view, int box_rows, int dropped,
                          const std::string& other);

// The size of the terminal the displays use (standard output, or the
// process's /dev/tty when that is no terminal), 80 x 24 when it says none.
void terminal_size(int& cols, int& rows);

// For a line on a terminal cols wide: the first of the wordings (longest
// first) that fits, else the last one cut to fit.
std::string longest_fitting(std::span<const std::string> wordings, int cols);

}  // namespace zh
