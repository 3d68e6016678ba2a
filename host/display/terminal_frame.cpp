#include "host/display/terminal_frame.h"

namespace zh {

namespace {

std::string move_to(int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

std::string utf8(char32_t ch) {
    std::string out;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return out;
}

TerminalFrame::TerminalFrame(std::vector<std::string> styles) : styles_(std::move(styles)) {}

std::string TerminalFrame::clear(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    shown_.assign(cells, TerminalCell{});
    next_.assign(cells, TerminalCell{});
    return "\x1b[0m\x1b[2J";
}

void TerminalFrame::set(int col, int row, TerminalCell cell) {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
    next_[static_cast<size_t>(row * cols_ + col)] = cell;
}

void TerminalFrame::put(int col, int row, const std::string& text, uint8_t style) {
    for (size_t i = 0; i < text.size(); ++i)
        set(col + static_cast<int>(i), row,
            {static_cast<char32_t>(static_cast<unsigned char>(text[i])), style});
}

std::string TerminalFrame::update() {
    std::string out;
    int at_row = -1, at_col = -1;  // where the cursor is, -1 when not known
    int style = 0;                 // the clear and every update leave the plain style in force
    for (int row = 0; row < rows_; ++row) {
        for (int col = 0; col < cols_; ++col) {
            const size_t i = static_cast<size_t>(row * cols_ + col);
            if (next_[i] == shown_[i]) continue;
            if (row != at_row || col != at_col) {
                // A short run of unchanged cells in the style in force is
                // cheaper to write again than to move over.
                std::string again;
                if (row == at_row && col > at_col) {
                    for (int c = at_col; c < col; ++c) {
                        const TerminalCell& kept = shown_[static_cast<size_t>(row * cols_ + c)];
                        if (kept.style != style) {
                            again.clear();
                            break;
                        }
                        again += utf8(kept.ch);
                    }
                }
                const std::string move = row == at_row && col > at_col
                                             ? "\x1b[" + std::to_string(col - at_col) + "C"
                                             : move_to(row, col);
                out += !again.empty() && again.size() <= move.size() ? again : move;
            }
            if (next_[i].style != style) {
                style = next_[i].style;
                out += styles_[static_cast<size_t>(style)];
            }
            out += utf8(next_[i].ch);
            shown_[i] = next_[i];
            at_row = row;
            at_col = col + 1;
        }
    }
    if (style > 0) out += styles_[0];
    next_.assign(next_.size(), TerminalCell{});
    return out;
}

}  // namespace zh
