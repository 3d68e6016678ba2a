#include "host/display/terminal_frame.h"

#include <optional>
#include <string_view>

namespace zh {

namespace {

std::string move_to(int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// The parameters of an SGR sequence "\x1b[...m", or nothing for any other.
std::optional<std::string_view> sgr_parameters(std::string_view sequence) {
    if (sequence.size() < 3 || !sequence.starts_with("\x1b[") || !sequence.ends_with('m'))
        return std::nullopt;
    return sequence.substr(2, sequence.size() - 3);
}

// What turns an SGR attribute off again, for those a style may add.
std::optional<std::string_view> attribute_off(std::string_view on) {
    if (on == "1" || on == "2") return "22";
    if (on == "4") return "24";
    if (on == "5") return "25";
    if (on == "7") return "27";
    return std::nullopt;
}

}  // namespace

// From one style to the next: the whole sequence, unless one style is the
// other with one attribute more ("0;30;107" and "0;30;107;7"), where
// turning that attribute on or off is shorter.
std::string TerminalFrame::switch_to(uint8_t from, uint8_t to) const {
    const std::string& target = styles_[to];
    const auto old_params = sgr_parameters(styles_[from]);
    const auto new_params = sgr_parameters(target);
    if (!old_params || !new_params) return target;
    std::optional<std::string_view> change;
    if (new_params->size() > old_params->size() + 1 && new_params->starts_with(*old_params) &&
        (*new_params)[old_params->size()] == ';') {
        const std::string_view added = new_params->substr(old_params->size() + 1);
        if (attribute_off(added)) change = added;
    } else if (old_params->size() > new_params->size() + 1 &&
               old_params->starts_with(*new_params) && (*old_params)[new_params->size()] == ';') {
        change = attribute_off(old_params->substr(new_params->size() + 1));
    }
    if (!change) return target;
    std::string shorter = "\x1b[" + std::string(*change) + "m";
    return shorter.size() < target.size() ? shorter : target;
}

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
                out += switch_to(static_cast<uint8_t>(style), next_[i].style);
                style = next_[i].style;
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
