// The 640 x 200 screen as Unicode braille cells: each cell shows 2 x 4
// pixels, so the whole screen is 320 x 50 cells. A raised dot is a dark
// pixel.
#pragma once

#include "machine/screen.h"

namespace zh {

inline constexpr int BRAILLE_COLS = zm::Screen::WIDTH / 2;
inline constexpr int BRAILLE_ROWS = zm::Screen::HEIGHT / 4;

// The dot bits (0 to 255) of the cell at column cx, row cy: U+2800 plus
// these bits is the character.
int braille_bits(const zm::Screen& screen, int cx, int cy);

}  // namespace zh
