// A framebuffer full of fixed pseudo-random bytes, so that a pixel drawn,
// lost or shifted shows when two screens are compared.
#pragma once

#include <cstdint>

#include "machine/screen.h"

namespace zt {

inline void fill_with_noise(zm::Screen& screen, uint32_t seed) {
    for (int y = 0; y < zm::Screen::HEIGHT; ++y) {
        uint8_t* row = screen.row(y);
        for (int i = 0; i < zm::Screen::STRIDE; ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
}

}  // namespace zt
