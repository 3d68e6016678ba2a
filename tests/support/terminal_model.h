// A character terminal acted out on a grid, for the bytes the terminal
// displays write: cursor moves (absolute, forward, back, return), SGR
// styles, erasing the screen, deleting and inserting characters, and UTF-8
// text. Any other byte is refused. Where terminals differ, the model takes
// the view that breaks a writer relying on one of them: a blank that a
// terminal may colour with the style in force is left unknown, a character
// written after the last column is refused, and a move back from there
// counts from the last column, as xterm does.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// The SGR attributes in force or of a cell; -1 is the terminal's own colour.
struct Rendition {
    bool bold = false, dim = false, underline = false, blink = false, reverse = false;
    int foreground = -1, background = -1;
    bool operator==(const Rendition&) const = default;
};

struct ModelCell {
    char32_t ch = U' ';  // UNKNOWN where terminals differ
    Rendition rendition;
    bool operator==(const ModelCell&) const = default;
};

inline constexpr char32_t UNKNOWN = U'\uFFFD';

// For failure messages: "U+2800 reverse bg 107".
void PrintTo(const ModelCell& cell, std::ostream* out);

class TerminalModel {
public:
    TerminalModel(int cols, int rows);

    // Acts out the bytes; false, saying why, at the first it refuses.
    bool feed(std::string_view bytes, std::string& error);
    const ModelCell& at(int col, int row) const;

private:
    bool control(char final, const std::vector<int>& params, std::string& error);
    bool select(const std::vector<int>& params, std::string& error);
    void put(char32_t ch);
    ModelCell blank() const;

    int cols_, rows_;
    std::vector<ModelCell> cells_;
    int col_ = 0, row_ = 0;
    bool past_end_ = false;  // written to the last column, not moved since
    Rendition rendition_;
};

// The rendition an SGR sequence ("\x1b[0;7m") selects from the plain one.
Rendition rendition_of(const std::string& sgr);

}  // namespace zt
