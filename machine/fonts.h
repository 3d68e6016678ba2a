// Glyphs of the two fonts the graphics service offers: 0A0Bh (cells 10 x 11)
// and 0808h (cells 8 x 8), characters 0 to 255. Each glyph row is a 16-bit
// word with bit `width - 1` the leftmost pixel: text shifts a row in after
// the cells before it with no further alignment.
#pragma once

#include <cstdint>

namespace zm {

struct Font {
    uint16_t code;  // high byte cell width, low byte cell height
    int width;
    int height;
    const uint16_t* rows;  // 256 glyphs of `height` rows each

    bool pixel(unsigned char ch, int x, int y) const {
        return (rows[ch * height + y] >> (width - 1 - x)) & 1;
    }
};

extern const Font FONT_10X11;
extern const Font FONT_8X8;

// The font with that code, or null.
const Font* font_by_code(uint16_t code);

}  // namespace zm
