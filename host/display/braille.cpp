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

std::string braille_row(const zm::Screen& screen, int cy, int first, int count) {
    std::string text;
    text.reserve(static_cast<size_t>(count) * 3);
    for (int cx = first; cx < first + count; ++cx) {
        const int bits = braille_bits(screen, cx, cy);
        // U+2800 + bits in UTF-8: E2, A0 + high two bits, 80 + low six bits.
        text += static_cast<char>(0xE2);
        text += static_cast<char>(0xA0 | (bits >> 6));
        text += static_cast<char>(0x80 | (bits & 0x3F));
    }
    return text;
}

}  // namespace zh
