// Key scripts: whitespace-separated tokens, each a key name (Enter, Esc, Tab,
// Shift+Tab, Backspace, Space, F1..F10, Home, End, PgUp, PgDn, Up, Down,
// Left, Right, Insert, Delete, Alt+X), a raw key word 0xHHHH, or a quoted
// "text" that types its characters. Names are case-insensitive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zm {

struct KeyScriptResult {
    std::vector<uint16_t> keys;
    std::string error;  // empty when the script parsed
};

KeyScriptResult parse_key_script(std::string_view script);

// The key word a US keyboard gives for a printable character 32 to 126,
// 0 for any other.
uint16_t key_word_for_char(char ch);

// The key word of a key name ("Enter", "F9", "Alt+Q"), 0 if unknown.
uint16_t key_word_for_name(std::string_view name);

}  // namespace zm
