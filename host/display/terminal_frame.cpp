/*
 * Keeps two grids of cells, the one on the terminal and the one being composed, and produces the
 * bytes that turn the first into the second. clear() sizes both grids and has to come first, since
 * until then the size is zero and set() drops every cell. Callers then compose with set() and
 * put(), and update() compares the grids row by row, sliding cells where that saves bytes before
 * the remaining differences are written. Style changes come from a table of switching sequences
 * built once in the constructor.
 */
#include "host/display/terminal_frame.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "host/display/row_shift.h"
#include "host/display/terminal_writer.h"

namespace zh {

namespace {

// How many shifts a row may take, and the candidates weighed for each.
constexpr int MAX_SHIFTS = 3;
constexpr size_t CANDIDATES = 2;

// The parameters of an SGR sequence "\x1b[...m", or nothing for any other.
std::optional<std::string_view> sgr_parameters(std::string_view sequence) {
    if (sequence.size() < 3 || !sequence.starts_with("\x1b[") || !sequence.ends_with('m'))
        return std::nullopt;
    // Drops the two leading bytes and the final 'm': the 7 bytes of "\x1b[0;30m" leave the 4 of
    // "0;30".
    return sequence.substr(2, sequence.size() - 3);
}

// What turns an SGR attribute off again, for those a style may add.
std::optional<std::string_view> attribute_off(std::string_view on) {
    if (on == "1" || on == "2") return "22";
    if (on == "4") return "24";
    if (on == "5") return "25";
    if (on == "7") return "27";
    // Colours and lists such as "1;4" end here, which makes switch_to fall back to the whole
    // target sequence.
    return std::nullopt;
}

// From one style to the next: the whole sequence, unless one style is the
// other with one attribute more ("0;30;107" and "0;30;107;7"), where
// turning that attribute on or off is shorter.
std::string switch_to(const std::vector<std::string>& styles, uint8_t from, uint8_t to) {
    if (from == to) return "";
    const std::string& target = styles[to];
    const auto old_params = sgr_parameters(styles[from]);
    const auto new_params = sgr_parameters(target);
    if (!old_params || !new_params) return target;
    std::optional<std::string_view> change;
    // The size test leaves at least one character after the ';' and keeps the index in range. From
    // "0;30;107" (8) to "0;30;107;7" (10), position 8 is ';' and the added part is "7".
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
    // Taking 7 off "0;7" would need the 5 bytes of "\x1b[27m", so the 4 bytes of "\x1b[0m" win;
    // ties also go to the full sequence.
    return shorter.size() < target.size() ? shorter : target;
}

// Slides parts of the row while that, with the cells then left to write,
// costs fewer bytes than writing them.
void shift_where_shorter(TerminalWriter& writer, int row, std::span<TerminalCell> shown,
                         std::span<const TerminalCell> next) {
    std::vector<TerminalCell> tried;
    for (int round = 0; round < MAX_SHIFTS; ++round) {
        const std::vector<RowShift> shifts = shift_candidates(shown, next, CANDIDATES);
        auto cost = [&](const RowShift* shift) {
            // Each option is measured on a trial writer and a fresh copy of the row, so neither
            // the real output nor `shown` changes until a shift is chosen.
            TerminalWriter trial = writer.trial();
            tried.assign(shown.begin(), shown.end());
            if (shift) trial.shift(row, *shift, tried);
            trial.write_changes(row, tried, next);
            return trial.bytes().size();
        };
        size_t least = shifts.empty() ? 0 : cost(nullptr);
        const RowShift* chosen = nullptr;
        // A shift must be strictly cheaper than the best so far, so on a tie the row is left
        // unshifted.
        for (const RowShift& shift : shifts)
            if (const size_t bytes = cost(&shift); bytes < least) {
                least = bytes;
                chosen = &shift;
            }
        if (!chosen) return;
        // This updates `shown` too, so the next round looks for candidates in the row as already
        // moved.
        writer.shift(row, *chosen, shown);
    }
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
        // Three bytes carry 16 bits, enough up to U+FFFF; U+2588 becomes E2 96 88.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return out;
}

TerminalFrame::TerminalFrame(std::vector<std::string> styles) : styles_(std::move(styles)) {
    const size_t n = styles_.size();
    // The loop order fixes the index from * n + to: with 3 styles, going from 2 to 1 is entry 7.
    for (size_t from = 0; from < n; ++from)
        for (size_t to = 0; to < n; ++to)
            switches_.push_back(
                switch_to(styles_, static_cast<uint8_t>(from), static_cast<uint8_t>(to)));
}

std::string TerminalFrame::clear(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    shown_.assign(cells, TerminalCell{});
    next_.assign(cells, TerminalCell{});
    // Attributes are reset before erasing because many terminals fill erased cells with the
    // current background.
    return "\x1b[0m\x1b[2J";
}

void TerminalFrame::set(int col, int row, TerminalCell cell) {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
    next_[static_cast<size_t>(row * cols_ + col)] = cell;
}

void TerminalFrame::put(int col, int row, const std::string& text, uint8_t style) {
    // Each byte takes one cell; going through unsigned char keeps bytes from 0x80 up from
    // sign-extending into huge code points.
    for (size_t i = 0; i < text.size(); ++i)
        set(col + static_cast<int>(i), row,
            {static_cast<char32_t>(static_cast<unsigned char>(text[i])), style});
}

std::string TerminalFrame::update() {
    TerminalWriter writer(switches_, styles_.size(), cols_);
    const auto width = static_cast<size_t>(cols_);
    for (int row = 0; row < rows_; ++row) {
        // The span aliases shown_, so what the writer changes in it is remembered for the next
        // update.
        const std::span<TerminalCell> shown(shown_.data() + static_cast<size_t>(row) * width,
                                            width);
        const std::span<const TerminalCell> next(next_.data() + static_cast<size_t>(row) * width,
                                                 width);
        if (std::equal(shown.begin(), shown.end(), next.begin())) continue;
        shift_where_shorter(writer, row, shown, next);
        writer.write_changes(row, shown, next);
    }
    writer.finish();
    // Blanking means each frame must be composed in full: a cell not set again is erased by the
    // next update.
    next_.assign(next_.size(), TerminalCell{});
    return writer.take();
}

}  // namespace zh
