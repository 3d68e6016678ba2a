#include "system/keyscript.h"

#include <optional>
#include <string>
#include <utility>

#include "system/ascii.h"

namespace zm {

namespace {

constexpr char FIRST_PRINTABLE = 32;
constexpr char LAST_PRINTABLE = 126;
// The most of a bad token an error message quotes.
constexpr size_t QUOTED_MAX = 40;

// clang-format off
// Scan codes of the US keyboard for the printable characters 32 to 126; a
// character and its shifted partner share a key.
constexpr uint8_t SCAN_FOR_CHAR[LAST_PRINTABLE - FIRST_PRINTABLE + 1] = {
//  ' '   '!'   '"'   '#'   '$'   '%'   '&'   '\''
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,
//  '('   ')'   '*'   '+'   ','   '-'   '.'   '/'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
//  '0'   '1'   '2'   '3'   '4'   '5'   '6'   '7'
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
//  '8'   '9'   ':'   ';'   '<'   '='   '>'   '?'
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
//  '@'   'A'   'B'   'C'   'D'   'E'   'F'   'G'
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
//  'H'   'I'   'J'   'K'   'L'   'M'   'N'   'O'
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
//  'P'   'Q'   'R'   'S'   'T'   'U'   'V'   'W'
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
//  'X'   'Y'   'Z'   '['   '\\'  ']'   '^'   '_'
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
//  '`'   'a'   'b'   'c'   'd'   'e'   'f'   'g'
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
//  'h'   'i'   'j'   'k'   'l'   'm'   'n'   'o'
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
//  'p'   'q'   'r'   's'   't'   'u'   'v'   'w'
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,
//  'x'   'y'   'z'   '{'   '|'   '}'   '~'
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};

struct NamedKey {
    std::string_view name;
    uint16_t word;
};

constexpr NamedKey NAMED_KEYS[] = {
    {"Enter",     0x1C0D},
    {"Esc",       0x011B},
    {"Tab",       0x0F09},
    {"Shift+Tab", 0x0F00},
    {"Backspace", 0x0E08},
    {"Space",     0x3920},
    {"F1",        0x3B00},
    {"F2",        0x3C00},
    {"F3",        0x3D00},
    {"F4",        0x3E00},
    {"F5",        0x3F00},
    {"F6",        0x4000},
    {"F7",        0x4100},
    {"F8",        0x4200},
    {"F9",        0x4300},
    {"F10",       0x4400},
    {"Home",      0x4700},
    {"Up",        0x4800},
    {"PgUp",      0x4900},
    {"Left",      0x4B00},
    {"Right",     0x4D00},
    {"End",       0x4F00},
    {"Down",      0x5000},
    {"PgDn",      0x5100},
    {"Insert",    0x5200},
    {"Delete",    0x5300},
};
// clang-format on

constexpr std::string_view ALT_PREFIX = "Alt+";

bool is_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// "0x" and one to four hex digits.
std::optional<uint16_t> raw_key_word(std::string_view token) {
    if (token.size() < 3 || token.size() > 6 || token[0] != '0' || ascii_upper(token[1]) != 'X') {
        return std::nullopt;
    }
    uint16_t word = 0;
    for (char ch : token.substr(2)) {
        const int digit = hex_digit(ch);
        if (digit < 0) return std::nullopt;
        word = static_cast<uint16_t>(word << 4 | digit);
    }
    return word;
}

struct Parser {
    std::string_view script;
    size_t at = 0;
    int token_number = 0;
    KeyScriptResult result = {};

    // The message quotes the token printably (a NUL or other control byte
    // as \xHH, so the message is never cut), and at most its first
    // QUOTED_MAX characters: an unterminated text may run to the script's end.
    bool fail(const std::string& what, size_t token_start, size_t token_end) {
        result.keys.clear();
        const std::string_view token = script.substr(token_start, token_end - token_start);
        std::string quoted = printable_ascii(token.substr(0, QUOTED_MAX));
        if (token.size() > QUOTED_MAX) quoted += "...";
        result.error = what + " '" + quoted + "' (token " + std::to_string(token_number) +
                       ", column " + std::to_string(token_start + 1) + ")";
        return false;
    }

    size_t token_end(size_t from) const {
        while (from < script.size() && !is_space(script[from])) ++from;
        return from;
    }

    bool word(size_t start) {
        const size_t end = token_end(start);
        const std::string_view token = script.substr(start, end - start);
        at = end;
        if (uint16_t named = key_word_for_name(token)) {
            result.keys.push_back(named);
            return true;
        }
        if (std::optional<uint16_t> raw = raw_key_word(token)) {
            if (*raw == 0) return fail("key word 0 would end the key sequence", start, end);
            result.keys.push_back(*raw);
            return true;
        }
        return fail("unknown key", start, end);
    }

    // A "text" with \" and \\ escapes, typed character by character.
    bool text(size_t start) {
        size_t i = start + 1;
        for (;; ++i) {
            if (i >= script.size()) return fail("unterminated text", start, i);
            char ch = script[i];
            if (ch == '"') break;
            if (ch == '\\') {
                if (i + 1 >= script.size()) return fail("unterminated text", start, i + 1);
                ch = script[++i];
                if (ch != '"' && ch != '\\') return fail("unknown escape in text", start, i + 1);
            }
            const uint16_t key = key_word_for_char(ch);
            if (key == 0) return fail("character outside 32 to 126 in text", start, i + 1);
            result.keys.push_back(key);
        }
        at = i + 1;
        if (at < script.size() && !is_space(script[at])) {
            return fail("text not followed by a space", start, token_end(at));
        }
        return true;
    }

    void run() {
        for (;;) {
            while (at < script.size() && is_space(script[at])) ++at;
            if (at >= script.size()) return;
            ++token_number;
            const bool ok = script[at] == '"' ? text(at) : word(at);
            if (!ok) return;
        }
    }
};

}  // namespace

KeyScriptResult parse_key_script(std::string_view script) {
    Parser parser{script};
    parser.run();
    return std::move(parser.result);
}

uint16_t key_word_for_char(char ch) {
    if (ch < FIRST_PRINTABLE || ch > LAST_PRINTABLE) return 0;
    const uint8_t scan = SCAN_FOR_CHAR[ch - FIRST_PRINTABLE];
    return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(ch));
}

uint16_t key_word_for_name(std::string_view name) {
    for (const NamedKey& key : NAMED_KEYS) {
        if (equal_ignoring_case(name, key.name)) return key.word;
    }
    if (name.size() == ALT_PREFIX.size() + 1 &&
        equal_ignoring_case(name.substr(0, ALT_PREFIX.size()), ALT_PREFIX)) {
        const char letter = ascii_upper(name.back());
        if (letter >= 'A' && letter <= 'Z') return key_word_for_char(letter) & 0xFF00;
    }
    return 0;
}

}  // namespace zm
