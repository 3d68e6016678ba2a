/*
 * Maps one SDL key press, or the text of an SDL input event, to the key words the rest of the
 * program reads. Both paths go through the lookups of keyscript.h, by key name or by character, so
 * no key word is written out here.
 */
#include "host/display/sdl_keys.h"

#include <string>

#include "system/keyscript.h"

namespace zh {

uint16_t sdl_key_word(SDL_Keycode sym, uint16_t mod) {
    // AltGr (KMOD_MODE) types characters on many layouts; it is no Alt.
    const bool alt = (mod & KMOD_ALT) && !(mod & KMOD_MODE);
    const bool ctrl = mod & KMOD_CTRL;
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        // The F keycodes are consecutive: SDLK_F3 - SDLK_F1 + 1 is 3, which makes the name "F3".
        return zm::key_word_for_name("F" + std::to_string(sym - SDLK_F1 + 1));
    }
    // clang-format off
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return zm::key_word_for_name("Enter");
        case SDLK_ESCAPE: return zm::key_word_for_name("Esc");
        case SDLK_TAB: return zm::key_word_for_name((mod & KMOD_SHIFT) ? "Shift+Tab" : "Tab");
        case SDLK_BACKSPACE: return zm::key_word_for_name("Backspace");
        case SDLK_HOME: return zm::key_word_for_name("Home");
        case SDLK_END: return zm::key_word_for_name("End");
        case SDLK_UP: return zm::key_word_for_name("Up");
        case SDLK_DOWN: return zm::key_word_for_name("Down");
        case SDLK_LEFT: return zm::key_word_for_name("Left");
        case SDLK_RIGHT: return zm::key_word_for_name("Right");
        case SDLK_INSERT: return zm::key_word_for_name("Insert");
        case SDLK_DELETE: return zm::key_word_for_name("Delete");
        default: break;
    }
    // clang-format on
    if (alt && !ctrl && sym >= SDLK_a && sym <= SDLK_z) {
        // SDL's letter keycodes are the lowercase ASCII codes, so SDLK_x gives "Alt+x" whether or
        // not Shift is held.
        return zm::key_word_for_name(std::string("Alt+") + static_cast<char>(sym));
    }
    return 0;
}

std::vector<uint16_t> sdl_text_key_words(const char* utf8) {
    std::vector<uint16_t> keys;
    // Goes byte by byte; a null or empty string gives no keys.
    for (const char* p = utf8; p && *p; ++p) {
        if (uint16_t key = zm::key_word_for_char(*p)) keys.push_back(key);
    }
    return keys;
}

}  // namespace zh
