// What a character terminal shows, cell by cell, and the bytes that bring
// it to the next frame: only the cells that changed are written, the
// cursor moves over the runs that did not, cells that moved sideways are
// slid there, and an unchanged frame costs nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zh {

struct TerminalCell {
    char32_t ch = U' ';
    uint8_t style = 0;  // an index into the frame's styles; 0 is the terminal's own
    bool operator==(const TerminalCell&) const = default;
};

class TerminalFrame {
public:
    // `styles` are the SGR sequences that select each style; style 0 must
    // be the plain "\x1b[0m". A style that is another with one attribute
    // more (bold, underline, blink, reverse) is switched to and from that
    // one by the attribute alone.
    explicit TerminalFrame(std::vector<std::string> styles);

    // A terminal of that size, just cleared: every cell blank and plain.
    // Returns the bytes that clear it.
    std::string clear(int cols, int rows);
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // The next frame, blank until set; cells outside the terminal are
    // ignored.
    void set(int col, int row, TerminalCell cell);
    // Writes `text` (ASCII) from col on, cut at the right edge.
    void put(int col, int row, const std::string& text, uint8_t style);

    // The next frame's cells so far, row by row.
    const std::vector<TerminalCell>& next() const { return next_; }

    // The bytes that turn the shown frame into the next one, which becomes
    // the shown one; the next frame starts blank again.
    std::string update();

private:
    std::vector<std::string> styles_;
    // The bytes from each style to each other, from * styles + to.
    std::vector<std::string> switches_;
    int cols_ = 0, rows_ = 0;
    std::vector<TerminalCell> shown_, next_;
};

// One character as UTF-8, and how many bytes that takes.
std::string utf8(char32_t ch);
inline size_t utf8_length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3; }

}  // namespace zh
