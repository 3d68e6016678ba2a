// Key words from the key queue or the BIOS keyboard, and Alt+letter codes.
#pragma once

#include <cstdint>

// Key words after reduction.
enum : uint16_t {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_SPACE = 32,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_HOME = 0x4700,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_INSERT = 0x5200,
    KEY_DELETE = 0x5300,
};

inline constexpr int KEY_QUEUE_DEPTH = 10;
inline constexpr int KEYBOARD_INT = 0x16;

// A single Enter, pushed by the dialog manager.
extern const uint16_t KEYSEQ_ENTER[2];

// The rule every consumer applies before comparing: a key word with a
// character keeps only that character, any other stays whole.
constexpr uint16_t key_reduce(uint16_t key) { return (key & 0xFF) ? (key & 0xFF) : key; }

// Makes a 0-terminated sequence the newest queue entry; the caller keeps it
// valid until its 0 has been read. An eleventh entry ends the process (255).
void key_push(const uint16_t* sequence);
uint16_t key_get();
int16_t key_ready();
uint16_t alt_key_code(int16_t ch);

// Empties the queue (for tests).
void key_queue_reset();
