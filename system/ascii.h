// Case folding for DOS names and key names: only the ASCII letters fold,
// whatever the host's locale.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace zm {

inline char ascii_upper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

// The text with every byte outside 32..126 as \xHH, so that a control
// byte in a message or a table neither cuts nor garbles the line.
inline std::string printable_ascii(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 32 && byte <= 126)
            out += ch;
        else
            out += {'\\', 'x', HEX[byte >> 4], HEX[byte & 15]};
    }
    return out;
}

}  // namespace zm
