// SDL key events turned into PC key words.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace zh {

// The key word of a key press, or 0 when the key has none or types a
// character (printable characters arrive as text input instead).
uint16_t sdl_key_word(SDL_Keycode sym, uint16_t mod);

// The key words of a text input event: each printable ASCII character
// gives its US-keyboard key word; other characters are skipped.
std::vector<uint16_t> sdl_text_key_words(const char* utf8);

}  // namespace zh
