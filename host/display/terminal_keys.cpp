#include "host/display/terminal_keys.h"

#include "system/keyscript.h"

namespace zh {

namespace {

constexpr char ESC = '\x1b';

struct Decoded {
    bool complete;  // false: the sequence may still grow
    size_t length;  // bytes it takes
    uint16_t key;   // 0: nothing to deliver
};

constexpr Decoded incomplete() { return {false, 0, 0}; }

uint16_t named(std::string_view name) { return zm::key_word_for_name(name); }

uint16_t function_key(int n) { return named("F" + std::to_string(n)); }

// CSI number '~' keys (VT220 style, as xterm, rxvt and the console send).
uint16_t tilde_key(int number) {
    // clang-format off
    switch (number) {
        case 1: case 7: return named("Home");
        case 2: return named("Insert");
        case 3: return named("Delete");
        case 4: case 8: return named("End");
        case 11: case 12: case 13: case 14: case 15: return function_key(number - 10);
        case 17: case 18: case 19: case 20: case 21: return function_key(number - 11);
        default: return 0;  // PgUp, PgDn, F11 and up: not passed on, as in the window
    }
    // clang-format on
}

// The final letter of a CSI or SS3 sequence; modifiers are ignored.
uint16_t letter_key(char final) {
    // clang-format off
    switch (final) {
        case 'A': return named("Up");
        case 'B': return named("Down");
        case 'C': return named("Right");
        case 'D': return named("Left");
        case 'H': return named("Home");
        case 'F': return named("End");
        case 'P': return function_key(1);
        case 'Q': return function_key(2);
        case 'R': return function_key(3);
        case 'S': return function_key(4);
        default: return 0;
    }
    // clang-format on
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Decoded decode_csi(std::string_view s) {
    // s starts with ESC '['.
    if (s.size() < 3) return incomplete();
    if (s[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
        if (s.size() < 4) return incomplete();
        uint16_t key = (s[3] >= 'A' && s[3] <= 'E') ? function_key(s[3] - 'A' + 1) : 0;
        return {true, 4, key};
    }
    size_t end = 2;
    int first_number = 0;
    bool in_first = true;
    while (end < s.size() && s[end] >= 0x30 && s[end] <= 0x3F) {
        if (s[end] == ';')
            in_first = false;
        else if (in_first && s[end] >= '0' && s[end] <= '9' && first_number < 1000)
            first_number = first_number * 10 + (s[end] - '0');
        ++end;
    }
    if (end == s.size()) {
        // A runaway parameter list is noise, not a key still arriving.
        return end > 32 ? Decoded{true, end, 0} : incomplete();
    }
    const char final = s[end];
    if (final < 0x40 || final > 0x7E) return {true, end, 0};
    uint16_t key = 0;
    if (final == '~')
        key = tilde_key(first_number);
    else if (final == 'Z')
        key = named("Shift+Tab");
    else
        key = letter_key(final);
    return {true, end + 1, key};
}

Decoded decode_escape(std::string_view s) {
    if (s.size() < 2) return incomplete();
    const char second = s[1];
    if (second == ESC) return {true, 1, named("Esc")};
    if (second == '[') return decode_csi(s);
    if (second == 'O') {  // SS3: application cursor keys, F1..F4, keypad Enter
        if (s.size() < 3) return incomplete();
        uint16_t key = s[2] == 'M' ? named("Enter") : letter_key(s[2]);
        return {true, 3, key};
    }
    if (is_letter(second)) return {true, 2, named(std::string("Alt+") + second)};
    // Alt with anything else has no key word; dropping it keeps an Alt+digit
    // from being taken as Esc.
    return {true, 2, 0};
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes) {
    buffer_.append(bytes);
    timed_out_ = false;
}

bool TerminalKeyDecoder::waiting_for_more() const {
    return !buffer_.empty() && buffer_[0] == ESC && !decode_escape(buffer_).complete;
}

void TerminalKeyDecoder::timeout() { timed_out_ = true; }

bool TerminalKeyDecoder::take_suspend() {
    const bool wanted = suspend_;
    suspend_ = false;
    return wanted;
}

std::optional<uint16_t> TerminalKeyDecoder::next() {
    while (!buffer_.empty()) {
        const unsigned char c = static_cast<unsigned char>(buffer_[0]);
        size_t length = 1;
        uint16_t key = 0;
        if (c == ESC) {
            Decoded d = decode_escape(buffer_);
            if (!d.complete) {
                if (!timed_out_) return std::nullopt;
                // The sequence stopped short: ESC O is Alt+O, anything else
                // starts with a lone Esc.
                if (buffer_ == "\x1bO") {
                    d = {true, 2, named("Alt+O")};
                } else {
                    d = {true, 1, named("Esc")};
                }
            }
            length = d.length;
            key = d.key;
        } else if (c == '\r' || c == '\n') {
            key = named("Enter");
        } else if (c == '\t') {
            key = named("Tab");
        } else if (c == 0x7F || c == 0x08) {
            key = named("Backspace");
        } else if (c == 0x03) {
            // Nothing after Ctrl+C is delivered.
            interrupted_ = true;
            buffer_.clear();
            return std::nullopt;
        } else if (c == 0x1A) {
            suspend_ = true;
            buffer_.erase(0, 1);
            return std::nullopt;
        } else if (c >= 0x20 && c < 0x7F) {
            key = zm::key_word_for_char(static_cast<char>(c));
        } else if (c >= 0x80) {
            // A non-ASCII character: skip its continuation bytes as well.
            while (length < buffer_.size() &&
                   (static_cast<unsigned char>(buffer_[length]) & 0xC0) == 0x80)
                ++length;
        }
        buffer_.erase(0, length);
        if (key) return key;
    }
    return std::nullopt;
}

}  // namespace zh
