/*
 * Changes the framebuffer one pixel at a time or clears it whole, and renders rectangles of it as
 * text.
 */
#include "machine/screen.h"

namespace zm {

void Screen::set_pixel(int x, int y, bool on) {
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return;
    // For x = 10 the mask is 0x80 >> 2 = 0x20, in byte 1.
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    uint8_t& byte = row(y)[x >> 3];
    byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

void Screen::clear() { bits_.fill(0); }

std::string Screen::grid(int x1, int y1, int x2, int y2) const {
    std::string out;
    // Pixels off the screen come out as '.'; y1 > y2 gives an empty string.
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) out += pixel(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

}  // namespace zm
