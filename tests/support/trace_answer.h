// The registers a trace line shows coming back (the part after " -> "), for
// tests whose expected requests depend on what an earlier request answered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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
    int n = std::sscanf(line.c_str() + at, " -> AX=%4x BX=%4x CX=%4x DX=%4x SI=%4x DI=%4x ES=%4x FL=%4x",
                        &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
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

}  // namespace zt
