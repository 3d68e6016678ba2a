// Checks for tests of the graphics calls and state: the registers a trace
// line shows coming back, the exact select-font request that must follow a
// font-address answer, and a GfxState written out field by field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "gfx/gfx_calls.h"
#include "support/harness.h"

namespace zt {

struct Answer {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, flags = 0;
    bool parsed = false;
};

inline Answer answer_of(const std::string& line) {
    Answer a;
    size_t at = line.find(" -> ");
    if (at == std::string::npos) return a;
    unsigned v[8];
    int n = std::sscanf(line.c_str() + at,
                        " -> AX=%4x BX=%4x CX=%4x DX=%4x SI=%4x DI=%4x ES=%4x FL=%4x", &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    if (n != 8) return a;
    a = {static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
         static_cast<uint16_t>(v[3]), static_cast<uint16_t>(v[4]), static_cast<uint16_t>(v[5]),
         static_cast<uint16_t>(v[6]), static_cast<uint16_t>(v[7]), true};
    return a;
}

// The select-font request (11h) that must follow a font-address request
// (10h): every register as 10h left it, AH = 11h, ES:DI = the DX:AX answer.
inline std::string font_select_after(const std::string& font_address_line) {
    Answer a = answer_of(font_address_line);
    if (!a.parsed) return "(no answer in: " + font_address_line + ")";
    return request(0x5F, static_cast<uint16_t>(0x1100 | (a.ax & 0xFF)), a.bx, a.cx, a.dx, a.si,
                   a.ax, 0, a.dx);
}

// Every field of a state on one line, so two states compare as text and a
// failure shows which field differs.
inline std::string describe(const GfxState& s) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "pen=(%d,%d) font=%04X rule=%04X color=%04X style=%04X "
                  "pattern=%02X %02X %02X %02X %02X %02X %02X %02X",
                  s.pen_x, s.pen_y, s.font, s.rule, s.color, s.line_style, s.pattern[0],
                  s.pattern[1], s.pattern[2], s.pattern[3], s.pattern[4], s.pattern[5],
                  s.pattern[6], s.pattern[7]);
    return line;
}

}  // namespace zt
