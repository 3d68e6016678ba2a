/*
 * Turns the difference between the cells on the terminal and the wanted ones into escape sequences
 * and characters, collected in out_. write_changes and shift both go through move_to, which counts
 * the bytes of each way to reach a cell and writes the cheapest. That choice rests on row_, col_
 * and style_, so whatever adds bytes to out_ must leave these three as the terminal will have
 * them. The rows passed as `shown` must be kept current too, because move_to may send their cells
 * again.
 */
#include "host/display/terminal_writer.h"

namespace zh {

namespace {

// The length functions must agree with the strings built below, since move_to chooses by length
// and only then writes.
size_t digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : std::to_string(n).size(); }

// A control with one count: "\x1b[5C"; a count of 1 is the default and
// left out.
size_t control_length(int count) { return count == 1 ? 3 : 3 + digits(count); }
std::string control(int count, char final) {
    return count == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(count) + final;
}

// The absolute move, with the parameters that are 1 left out.
size_t absolute_length(int row, int col) {
    // Rows and columns count from 0 here and from 1 in the sequence: row 4, column 9 gives
    // "\x1b[5;10H", 4 + 1 + 2 = 7 bytes.
    if (col == 0) return row == 0 ? 3 : 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(col + 1);
}
std::string absolute(int row, int col) {
    if (col == 0) return row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

TerminalWriter::TerminalWriter(const std::vector<std::string>& switches, size_t styles, int cols)
    : switches_(&switches), styles_(styles), cols_(cols) {}

// The copy points to the same switch table, which must outlive both writers.
TerminalWriter TerminalWriter::trial() const {
    TerminalWriter copy(*switches_, styles_, cols_);
    copy.row_ = row_;
    copy.col_ = col_;
    copy.style_ = style_;
    return copy;
}

const std::string& TerminalWriter::switch_bytes(uint8_t from, uint8_t to) const {
    return (*switches_)[from * styles_ + to];
}

size_t TerminalWriter::again_length(std::span<const TerminalCell> shown, int from, int to,
                                    uint8_t& style, size_t limit) const {
    size_t bytes = 0;
    style = style_;
    // Past `limit` the count is partial and `style` is that of the last cell counted, so the
    // caller must drop both.
    for (int col = from; col < to && bytes <= limit; ++col) {
        const TerminalCell& cell = shown[static_cast<size_t>(col)];
        bytes += switch_bytes(style, cell.style).size() + utf8_length(cell.ch);
        style = cell.style;
    }
    return bytes;
}

void TerminalWriter::write_again(std::span<const TerminalCell> shown, int from, int to) {
    for (int col = from; col < to; ++col) {
        const TerminalCell& cell = shown[static_cast<size_t>(col)];
        out_ += switch_bytes(style_, cell.style);
        style_ = cell.style;
        out_ += utf8(cell.ch);
    }
}

void TerminalWriter::move_to(int row, int col, uint8_t style, std::span<const TerminalCell> shown) {
    // The usual case in a run of changed cells: the last write already left the cursor here.
    if (row == row_ && col == col_) {
        out_ += switch_bytes(style_, style);
        style_ = style;
        return;
    }
    enum Way { ABSOLUTE, FORWARD, AGAIN, BACK, RETURN, RETURN_FORWARD, RETURN_AGAIN };
    Way best = ABSOLUTE;
    // The absolute move is the starting choice because it needs no known cursor position; on a tie
    // the way considered earlier stays.
    size_t least = absolute_length(row, col) + switch_bytes(style_, style).size();
    auto consider = [&](Way way, size_t bytes, uint8_t after) {
        // The closing style switch is part of the cost, as a way that writes cells may end in
        // another style than it began.
        if (const size_t cost = bytes + switch_bytes(after, style).size(); cost < least) {
            best = way;
            least = cost;
        }
    };
    // Writing cells again ends in the style of the last of them.
    auto consider_again = [&](Way way, size_t before, int from) {
        uint8_t after = style_;
        const size_t bytes = again_length(shown, from, col, after, least);
        if (bytes <= least) consider(way, before + bytes, after);
    };
    // Relative moves stay within the row and need a known column.
    if (row == row_ && col_ >= 0) {
        if (col > col_) {
            consider(FORWARD, control_length(col - col_), style_);
            consider_again(AGAIN, 0, col_);
        } else {
            // Back: not from past the last column, where a terminal may
            // count from the last column itself.
            if (col_ < cols_) consider(BACK, control_length(col_ - col), style_);
            // Column 0 needs the return alone; a forward move with count 0 would still go one
            // column.
            if (col == 0) {
                consider(RETURN, 1, style_);
            } else {
                // For column 3 this is a return and "\x1b[3C", 5 bytes.
                consider(RETURN_FORWARD, 1 + control_length(col), style_);
                consider_again(RETURN_AGAIN, 1, 0);
            }
        }
    }
    switch (best) {
        case ABSOLUTE:
            out_ += absolute(row, col);
            break;
        case FORWARD:
            out_ += control(col - col_, 'C');
            break;
        case AGAIN:
            write_again(shown, col_, col);
            break;
        case BACK:
            out_ += control(col_ - col, 'D');
            break;
        case RETURN:
            out_ += '\r';
            break;
        case RETURN_FORWARD:
            out_ += '\r' + control(col, 'C');
            break;
        case RETURN_AGAIN:
            out_ += '\r';
            write_again(shown, 0, col);
            break;
    }
    // write_again may have changed style_, so the switch starts from its present value, the
    // `after` that was weighed.
    out_ += switch_bytes(style_, style);
    style_ = style;
    row_ = row;
    col_ = col;
}

void TerminalWriter::write_changes(int row, std::span<TerminalCell> shown,
                                   std::span<const TerminalCell> next) {
    for (int col = 0; col < cols_; ++col) {
        const size_t i = static_cast<size_t>(col);
        if (shown[i] == next[i]) continue;
        move_to(row, col, next[i].style, shown);
        out_ += utf8(next[i].ch);
        // Updated cell by cell, so that a later move writing cells again sends their new contents.
        shown[i] = next[i];
        col_ = col + 1;
    }
}

void TerminalWriter::shift(int row, const RowShift& shift, std::span<TerminalCell> shown) {
    // Each edit is applied to `shown` before the next move, which may write cells of the shifted
    // row again.
    for (const CellEdit& edit : cell_edits(shift, cols_)) {
        move_to(row, edit.col, 0, shown);
        // The cursor stays where it is.
        out_ += control(edit.count, edit.insert ? '@' : 'P');
        apply_edit(shown, edit);
    }
}

void TerminalWriter::finish() {
    out_ += switch_bytes(style_, 0);
    style_ = 0;
}

}  // namespace zh
