// Case folding for DOS names and key names: only the ASCII letters fold,
// whatever the host's locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace zm {

inline char ascii_upper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

}  // namespace zm
