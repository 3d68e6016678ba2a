// Key words as the machine's keyboard gives them, scan code high and
// character low, before any reduction.
#pragma once

#include <cstdint>

namespace zt {

inline constexpr uint16_t K_BACKSPACE = 0x0E08;
inline constexpr uint16_t K_ENTER = 0x1C0D;
inline constexpr uint16_t K_SPACE = 0x3920;
inline constexpr uint16_t K_X = 0x2D78;  // 'x'
inline constexpr uint16_t K_HOME = 0x4700;
inline constexpr uint16_t K_LEFT = 0x4B00;
inline constexpr uint16_t K_RIGHT = 0x4D00;
inline constexpr uint16_t K_END = 0x4F00;
inline constexpr uint16_t K_INSERT = 0x5200;
inline constexpr uint16_t K_DELETE = 0x5300;

}  // namespace zt
