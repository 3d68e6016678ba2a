// The window's picture of the screen: one 32-bit colour a pixel, redrawn
// from the screen only when the screen changed since the last picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/screen.h"

namespace zh {

class WindowPixels {
public:
    // A pale LCD with dark dots.
    static constexpr uint32_t DARK = 0xFF1A1A1A;
    static constexpr uint32_t LIGHT = 0xFFD8DEC8;

    WindowPixels();

    // Takes the screen's picture; false when it is the picture held
    // already, so there is nothing new to present.
    bool update(const zm::Screen& screen);

    // Rows of zm::Screen::WIDTH colours, top row first; at first the picture
    // of a clear screen (all LIGHT).
    const uint32_t* data() const { return pixels_.data(); }
    uint32_t at(int x, int y) const {
        return pixels_[static_cast<size_t>(y) * zm::Screen::WIDTH + x];
    }

private:
    std::vector<uint32_t> pixels_;
    std::array<uint8_t, zm::Screen::STRIDE * zm::Screen::HEIGHT> shown_{};  // clear
};

}  // namespace zh
