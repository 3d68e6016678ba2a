// The handheld's 640 x 200 one-bit framebuffer. Bit 7 of each byte is the
// leftmost pixel; a set bit is a dark pixel (color 1). The graphics service
// draws into its rows (raster.h); pixel access clips to the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zm {

// How drawn pixels combine with the screen (service 0Ah).
enum Rule : uint16_t {
    RULE_REPLACE = 0,  // the color as given
    RULE_AND = 1,
    RULE_OR = 2,
    RULE_XOR = 3,
    RULE_OPAQUE = 8,  // text cells drawn whole: glyph in the color, the rest in the other
};

class Screen {
public:
    static constexpr int WIDTH = 640;
    static constexpr int HEIGHT = 200;
    static constexpr int STRIDE = WIDTH / 8;

    // Inline: the displays read every pixel of a frame several times.
    bool pixel(int x, int y) const {
        if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return false;
        return (row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    }
    void set_pixel(int x, int y, bool on);
    void clear();

    const uint8_t* row(int y) const { return &bits_[static_cast<size_t>(y) * STRIDE]; }
    uint8_t* row(int y) { return &bits_[static_cast<size_t>(y) * STRIDE]; }
    const std::array<uint8_t, STRIDE * HEIGHT>& bits() const { return bits_; }

    // Rows of '#' (set) and '.' (clear) for the inclusive rectangle, one
    // line per row, each ended by '\n'. For tests and debugging.
    std::string grid(int x1, int y1, int x2, int y2) const;

private:
    // Word-aligned: the graphics service combines rows 64 pixels at a time.
    alignas(8) std::array<uint8_t, STRIDE * HEIGHT> bits_{};
};

}  // namespace zm
