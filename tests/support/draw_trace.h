// Expected trace lines of graphics service requests, for tests of the parts
// that draw. Registers that a request does not use are left open ('?').
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/gfx_calls.h"
#include "support/box_trace.h"
#include "support/harness.h"

namespace zt::gfx {

// Replaces the value of each named register ("BX", ...) by '?'; "AL" opens
// the low byte of AX only.
inline std::string open_registers(std::string line, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        bool low_byte = name == "AL";
        std::string key = " " + std::string(low_byte ? "AX" : name) + "=";
        size_t at = line.find(key);
        if (at == std::string::npos) continue;
        size_t value = at + key.size();
        size_t first = low_byte ? value + 2 : value;
        for (size_t i = first; i < value + 4 && i < line.size(); ++i) line[i] = '?';
    }
    return line;
}

inline std::string call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return request(GFX_INT, ax, bx, cx, dx);
}

inline std::string move(int16_t x, int16_t y) {
    return call(0x0800, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}
inline std::string color(uint16_t c) { return call(static_cast<uint16_t>(0x0900 | c)); }
inline std::string rule(uint16_t r) { return call(static_cast<uint16_t>(0x0A00 | r)); }
inline std::string line_style(uint16_t p) { return call(0x0B00, 0, p); }
// The address of the 8 bytes is the only argument of service 01h.
inline std::string pattern() {
    return open_registers(request(GFX_INT, 0x0100), {"AL", "BX", "CX", "DX", "SI", "DI", "ES"});
}

inline void append(std::vector<std::string>& to, std::initializer_list<std::string> lines) {
    to.insert(to.end(), lines);
}

// Service 10h, then 11h with the font address that 10h answered.
inline void font(std::vector<std::string>& to, uint16_t f) {
    append(to, {call(0x1000, 0, f), open_registers(request(GFX_INT, 0x1100),
                                                   {"AL", "BX", "CX", "DX", "SI", "DI", "ES"})});
}

inline void rect(std::vector<std::string>& to, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                 uint16_t fill_mode) {
    append(to, {move(x1, y1), call(static_cast<uint16_t>(0x0500 | fill_mode), 0,
                                   static_cast<uint16_t>(x2), static_cast<uint16_t>(y2))});
}

inline void line(std::vector<std::string>& to, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    append(to,
           {move(x1, y1), call(0x0600, 0, static_cast<uint16_t>(x2), static_cast<uint16_t>(y2))});
}

inline std::string text(int16_t x, int16_t y) {
    return open_registers(
        request(GFX_INT, 0x0F00, 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y)),
        {"BX", "SI", "DI", "ES"});
}

inline std::string get_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return open_registers(
        request(GFX_INT, 0x0D00, 0, static_cast<uint16_t>(x1), static_cast<uint16_t>(y1),
                static_cast<uint16_t>(x2), 0, static_cast<uint16_t>(y2)),
        {"BX", "DI", "ES"});
}

inline std::string put_image(int16_t x, int16_t y, uint8_t mode) {
    return open_registers(request(GFX_INT, static_cast<uint16_t>(0x0E00 | mode), 0,
                                  static_cast<uint16_t>(x), static_cast<uint16_t>(y)),
                          {"BX", "SI", "DI", "ES"});
}

// The re-send of a whole state at the outermost bracket close.
inline void resend(std::vector<std::string>& to, const GfxState& s) {
    to.push_back(move(s.pen_x, s.pen_y));
    font(to, s.font);
    append(to, {line_style(s.line_style), color(s.color), pattern(), rule(s.rule)});
}

// The strings drawn by service 0Fh, in order, without their places.
inline std::vector<std::string> drawn_texts(const std::vector<std::string>& trace) {
    std::vector<std::string> texts;
    for (const box::Drawn& drawn : box::drawn_texts(trace)) texts.push_back(drawn.text);
    return texts;
}

}  // namespace zt::gfx
