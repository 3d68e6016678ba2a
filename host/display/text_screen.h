// The 640 x 200 screen as 80 x 25 character cells, each standing for an
// 8 x 8 pixel block. Text the program drew and that is still on the screen
// as drawn shows as its characters (reverse video where it was drawn light
// on dark); the rest of each cell is read from its pixels: dark areas in
// reverse video and their edges as half and quarter blocks, frame lines as
// box-drawing lines, the window shadow's half-tone as a light shade,
// anything else by its share of dark pixels.
#pragma once

#include <array>
#include <span>
#include <string>

#include "host/display/terminal_frame.h"
#include "machine/machine.h"

namespace zh {

inline constexpr int TEXT_COLS = zm::Screen::WIDTH / 8;
inline constexpr int TEXT_ROWS = zm::Screen::HEIGHT / 8;

struct TextCell {
    char32_t ch = U' ';
    bool reverse = false;
    bool operator==(const TextCell&) const = default;
};

struct TextScreen {
    std::array<TextCell, TEXT_COLS * TEXT_ROWS> cells{};
    TextCell& at(int col, int row) { return cells[static_cast<size_t>(row * TEXT_COLS + col)]; }
    const TextCell& at(int col, int row) const {
        return cells[static_cast<size_t>(row * TEXT_COLS + col)];
    }
};

// `texts` are the machine's text requests, oldest first. A later string that
// would land on characters of an earlier one moves one cell right (or left)
// when that clears it, and otherwise loses the characters that collide.
TextScreen render_text_screen(const zm::Screen& screen, std::span<const zm::DrawnText> texts);

// The text file of a rendering: the 25 rows of characters, then a line
// "-- reverse video --", then 25 rows with '#' under every cell shown in
// reverse video. Trailing blanks are left out; every line ends with '\n'.
std::string text_screen_file(const TextScreen& text);

}  // namespace zh
