#include "host/display/braille.h"

namespace zh {

namespace {

// Dot bit of each pixel of a cell, by pixel row (0..3) and column (0..1),
// in the order of the Unicode braille block.
// clang-format off
constexpr int DOT_BIT[4][2] = {
    {0x01, 0x08},
    {0x02, 0x10},
    {0x04, 0x20},
    {0x40, 0x80},
};
// clang-format on

}  // namespace

int braille_bits(const zm::Screen& screen, int cx, int cy) {
    int bits = 0;
    for (int dy = 0; dy < 4; ++dy) {
        const uint8_t* row = screen.row(cy * 4 + dy);
        const int x = cx * 2;
        // Two neighbouring pixels of one byte: bit 7 is the leftmost pixel.
        const int pair = (row[x / 8] >> (6 - x % 8)) & 3;
        if (pair & 2) bits |= DOT_BIT[dy][0];
        if (pair & 1) bits |= DOT_BIT[dy][1];
    }
    return bits;
}

}  // namespace zh
