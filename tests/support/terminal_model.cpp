/*
 * Acts out a byte stream on a grid of cells, so that what a terminal would show can be compared
 * cell by cell. The feeding loop splits the bytes into control sequences, carriage returns and
 * UTF-8 characters; a sequence has its parameters parsed before it moves the cursor, shifts cells
 * or changes the style, and a character is stored with the style in force. Grid, cursor and style
 * carry over from one feed to the next, but a sequence or character must lie whole within one. A
 * refusal stops at once, with the effects of earlier bytes kept.
 */
#include "support/terminal_model.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zt {

namespace {

// -1 stands for a parameter left out.
int param(const std::vector<int>& params, size_t i, int omitted) {
    // Zero counts as left out, so a cursor move by 0 goes one cell, as a move without a number
    // does.
    return i < params.size() && params[i] > 0 ? params[i] : omitted;
}

// Codes apply from left to right on top of the style in force: 0;7 first resets, then turns
// reverse on. An unknown code returns false with the codes before it already applied.
bool apply_sgr(Rendition& r, const std::vector<int>& params) {
    if (params.empty()) {
        r = {};
        return true;
    }
    for (int p : params) {
        // A parameter left out is -1 and resets just as 0 does.
        if (p <= 0)
            r = {};
        else if (p == 1)
            r.bold = true;
        else if (p == 2)
            r.dim = true;
        else if (p == 22)
            r.bold = r.dim = false;
        else if (p == 4)
            r.underline = true;
        else if (p == 24)
            r.underline = false;
        else if (p == 5)
            r.blink = true;
        else if (p == 25)
            r.blink = false;
        else if (p == 7)
            r.reverse = true;
        else if (p == 27)
            r.reverse = false;
        else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
            r.foreground = p;
        else if (p == 39)
            r.foreground = -1;
        else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107))
            r.background = p;
        else if (p == 49)
            r.background = -1;
        else
            return false;
    }
    return true;
}

// The parameters of a control sequence; false for a private one.
bool read_params(std::string_view text, std::vector<int>& params) {
    params.clear();
    if (text.empty()) return true;
    // -1 lasts until a digit comes, which keeps an omitted parameter apart from a written 0: "5;"
    // gives 5 and -1, the latter pushed after the loop.
    int value = -1;
    for (char c : text) {
        if (c == ';') {
            params.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else {
            return false;
        }
    }
    params.push_back(value);
    return true;
}

}  // namespace

Rendition rendition_of(const std::string& sgr) {
    Rendition r;
    std::vector<int> params;
    // Cuts off the two bytes that open the sequence and its final letter: of the six bytes of
    // "\x1b[0;7m", three are left, "0;7". A shorter string gives the plain rendition.
    if (sgr.size() >= 3 && read_params(std::string_view(sgr).substr(2, sgr.size() - 3), params))
        apply_sgr(r, params);
    return r;
}

void PrintTo(const ModelCell& cell, std::ostream* out) {
    const Rendition& r = cell.rendition;
    *out << "U+" << std::hex << static_cast<uint32_t>(cell.ch) << std::dec;
    if (cell.ch == UNKNOWN) *out << " (a blank in a style that terminals differ on)";
    const std::pair<bool, const char*> flags[] = {{r.bold, "bold"},
                                                  {r.dim, "dim"},
                                                  {r.underline, "underline"},
                                                  {r.blink, "blink"},
                                                  {r.reverse, "reverse"}};
    for (const auto& [on, name] : flags)
        if (on) *out << " " << name;
    if (r.foreground >= 0) *out << " fg " << r.foreground;
    if (r.background >= 0) *out << " bg " << r.background;
}

TerminalModel::TerminalModel(int cols, int rows)
    : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols * rows)) {}

const ModelCell& TerminalModel::at(int col, int row) const {
    // Cells lie row by row, so in 80 columns column 3 of row 2 is cell 163. Both count from 0 and
    // must be inside the grid.
    return cells_[static_cast<size_t>(row * cols_ + col)];
}

ModelCell TerminalModel::blank() const {
    // Some terminals colour an erased or inserted blank with the style in
    // force, others do not.
    if (rendition_ == Rendition{}) return {};
    // UNKNOWN never equals a space, so a test that expects a clean blank here fails.
    return {UNKNOWN, {}};
}

void TerminalModel::put(char32_t ch) {
    cells_[static_cast<size_t>(row_ * cols_ + col_)] = {ch, rendition_};
    // The cursor stays on the last column instead of wrapping; the flag tells a filled last column
    // from one only reached by a move.
    if (col_ == cols_ - 1)
        past_end_ = true;
    else
        ++col_;
}

bool TerminalModel::control(char final, const std::vector<int>& params, std::string& error) {
    past_end_ = false;
    const int n = param(params, 0, 1);
    auto row_cell = [&](int col) -> ModelCell& {
        return cells_[static_cast<size_t>(row_ * cols_ + col)];
    };
    switch (final) {
        case 'H':  // cursor position
            // Positions arrive row first and count from 1: 5;10 becomes row_ 4 and col_ 9. Larger
            // values stop at the last row or column.
            row_ = std::min(param(params, 0, 1), rows_) - 1;
            col_ = std::min(param(params, 1, 1), cols_) - 1;
            return true;
        case 'C':  // cursor forward
            col_ = std::min(col_ + n, cols_ - 1);
            return true;
        case 'D':  // cursor back
            col_ = std::max(col_ - n, 0);
            return true;
        case 'P':  // delete characters
            // Going left to right reads each source cell before it is overwritten. With 5 columns,
            // the cursor at 1 and n = 2, cells 1 and 2 take 3 and 4, and 3 and 4 become blank.
            for (int col = col_; col < cols_; ++col)
                row_cell(col) = col + n < cols_ ? row_cell(col + n) : blank();
            return true;
        case '@':  // insert characters
            // Right to left for the same reason. In that example cells 4 and 3 take 2 and 1, cells
            // 2 and 1 become blank, and the old 3 and 4 are lost.
            for (int col = cols_ - 1; col >= col_; --col)
                row_cell(col) = col - n >= col_ ? row_cell(col - n) : blank();
            return true;
        case 'J':  // erase the display
            // Only the erase of the whole display is accepted; it leaves the cursor where it is.
            if (param(params, 0, 0) != 2) break;
            std::fill(cells_.begin(), cells_.end(), blank());
            return true;
        case 'm':
            if (apply_sgr(rendition_, params)) return true;
            break;
    }
    // Reached by an unhandled final byte and by the cases above that break out.
    error = std::string("a control the displays do not send: ") + final;
    return false;
}

bool TerminalModel::feed(std::string_view bytes, std::string& error) {
    std::vector<int> params;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b) {
            size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
            // The length tests come first, so that no byte past the end is read when the input
            // stops inside a sequence.
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[' || end >= bytes.size() ||
                !read_params(bytes.substr(i + 2, end - i - 2), params)) {
                error = "an escape that is no plain control sequence at byte " + std::to_string(i);
                return false;
            }
            if (!control(bytes[end], params, error)) return false;
            i = end + 1;
        } else if (c == '\r') {
            col_ = 0;
            past_end_ = false;
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            error = "a control character " + std::to_string(c) + " at byte " + std::to_string(i);
            return false;
        } else {
            // Tested before the write: filling the last column is fine, and the next character is
            // refused unless the cursor moved.
            if (past_end_) {
                error = "a character written past the last column at byte " + std::to_string(i);
                return false;
            }
            const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
            if (i + length > bytes.size()) {
                error = "a character cut short at byte " + std::to_string(i);
                return false;
            }
            // The lead byte gives the top bits and each further byte six more: E2 96 91 goes from
            // 2 to 0x96 to 0x2591, the light shade.
            char32_t ch = length == 1 ? c : length == 2 ? (c & 0x1F) : (c & 0x0F);
            for (size_t k = 1; k < length; ++k)
                ch = (ch << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            put(ch);
            i += length;
        }
    }
    return true;
}

}  // namespace zt
