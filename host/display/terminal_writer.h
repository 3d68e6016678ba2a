// The bytes that bring the cells a terminal shows to those of a frame,
// written while following where the cursor stands and which style is in
// force, so that each cursor move and style change goes in its shortest
// form. Nothing is taken from the terminal that the writer did not set
// itself: the cursor is not known until it is first placed, and the plain
// style is in force at the start (every update ends in it).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/display/row_shift.h"
#include "host/display/terminal_frame.h"

namespace zh {

class TerminalWriter {
public:
    // `switches[from * styles + to]` are the bytes from one style to
    // another; style 0 is the plain one. The terminal is `cols` wide.
    TerminalWriter(const std::vector<std::string>& switches, size_t styles, int cols);

    // A writer that goes on from where this one stands with nothing written
    // yet, to weigh one way of writing against another.
    TerminalWriter trial() const;

    // Writes the cells of `row` where `shown` differs from `next`; `shown`
    // is the row as the terminal has it, and becomes `next`.
    void write_changes(int row, std::span<TerminalCell> shown, std::span<const TerminalCell> next);
    // Sends the controls that make `shift` on `row` and applies them to
    // `shown`. They run in the plain style, whose blanks every terminal
    // inserts alike.
    void shift(int row, const RowShift& shift, std::span<TerminalCell> shown);
    // Back to the plain style.
    void finish();

    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    // Places the cursor at col of row and selects `style` for what comes
    // there, the cheapest way: a relative move, a return, writing the cells
    // in between again as `shown` has them, or an absolute move.
    void move_to(int row, int col, uint8_t style, std::span<const TerminalCell> shown);
    // The bytes of the cells [from, to) written again as `shown` has them,
    // starting in style_, counted until they pass `limit`; `style` is left
    // as the one in force after them.
    size_t again_length(std::span<const TerminalCell> shown, int from, int to, uint8_t& style,
                        size_t limit) const;
    void write_again(std::span<const TerminalCell> shown, int from, int to);
    const std::string& switch_bytes(uint8_t from, uint8_t to) const;

    const std::vector<std::string>* switches_;
    size_t styles_;
    int cols_;
    // The cursor, -1 while not known; col_ is cols_ after a write to the
    // last column, where terminals differ on where the cursor stands.
    int row_ = -1, col_ = -1;
    uint8_t style_ = 0;
    std::string out_;
};

}  // namespace zh
