/*
 * Formats register values and raw text bytes as printable trace text; both functions work from
 * their arguments alone and return a new string.
 */
#include "machine/trace.h"

#include <cstdio>

namespace zm {

std::string format_trace(int intno, const Regs& in, uint16_t bp, uint16_t es_in, const Regs& out,
                         uint16_t es_out) {
    // The mask and the 16-bit fields fix the line at 137 characters, so it is never cut.
    char line[200];
    std::snprintf(line, sizeof line,
                  "INT=%02X AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X ES=%04X -> "
                  "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X ES=%04X FL=%04X",
                  intno & 0xFF, in.ax, in.bx, in.cx, in.dx, in.si, in.di, bp, es_in, out.ax, out.bx,
                  out.cx, out.dx, out.si, out.di, es_out, out.flags);
    return line;
}

std::string escape_trace_text(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Unsigned, so byte 0xE9 prints as \xE9; a negative char would widen to FFFFFFE9 and be cut to
    // \xFF.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += static_cast<char>(c);
        } else if (c >= 32 && c <= 126) {
            escaped += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

}  // namespace zm
