/*
 * Expands the screen's packed bits into one colour a pixel, and skips the work when the bits equal
 * the copy kept from the last update.
 */
#include "host/display/window_pixels.h"

namespace zh {

// Filled with LIGHT to match the zeroed shown_, so a first update with a clear screen can return
// false.
WindowPixels::WindowPixels()
    : pixels_(static_cast<size_t>(zm::Screen::WIDTH) * zm::Screen::HEIGHT, LIGHT) {}

bool WindowPixels::update(const zm::Screen& screen) {
    if (screen.bits() == shown_) return false;
    shown_ = screen.bits();
    for (int y = 0; y < zm::Screen::HEIGHT; ++y) {
        const uint8_t* bits = screen.row(y);
        uint32_t* row = &pixels_[static_cast<size_t>(y) * zm::Screen::WIDTH];
        // The leftmost pixel is a byte's top bit: x = 10 reads byte 1 with mask 0x20.
        for (int x = 0; x < zm::Screen::WIDTH; ++x)
            row[x] = (bits[x >> 3] & (0x80 >> (x & 7))) ? DARK : LIGHT;
    }
    return true;
}

}  // namespace zh
