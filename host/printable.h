// Text for a terminal: whatever the host prints (paths, arguments, messages)
// may hold bytes that a terminal would act on. Each byte below 20h, 7Fh and
// each C1 control written in UTF-8 (C2 80 ... C2 9F) becomes \xHH; every
// other byte, UTF-8 names included, is kept.
#pragma once

#include <string>
#include <string_view>

namespace zh {

inline std::string printable_text(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto hex = [&](unsigned char byte) {
        out += {'\\', 'x', HEX[byte >> 4], HEX[byte & 15]};
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F) {
            hex(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            hex(byte);
            hex(next);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace zh
