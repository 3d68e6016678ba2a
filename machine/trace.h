// One line per software-interrupt request:
// INT=5F AX=0500 BX=0000 CX=0148 DX=009A SI=0000 DI=0000 BP=0000 ES=0000 -> AX=.. BX=.. CX=.. DX=..
// SI=.. DI=.. ES=.. FL=.. with TEXT="..." appended for service 0Fh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zm {

std::string format_trace(int intno, const Regs& in, uint16_t bp, uint16_t es_in, const Regs& out,
                         uint16_t es_out);
// `"` and `\` escaped with a backslash, other bytes outside 32..126 as \xHH.
std::string escape_trace_text(std::string_view text);

}  // namespace zm
