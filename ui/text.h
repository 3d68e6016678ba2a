// Single-line text and hot-key labels, measured on the font code alone.
#pragma once

#include <cstdint>

struct Window;

struct TextDriver {
    int16_t (*draw)(int16_t x, int16_t y, uint16_t rule, uint16_t font, const char* text);
    int16_t (*width)(uint16_t font, const char* text);
    int16_t (*height)(uint16_t font);
};

extern const TextDriver text_driver;

inline constexpr int LABEL_BUFFER_SIZE = 80;

int16_t text_draw(int16_t x, int16_t y, uint16_t rule, uint16_t font, const char* text);
int16_t text_width(uint16_t font, const char* text);
int16_t font_height(uint16_t font);
int16_t label_width(uint16_t font, const char* label);
void label_draw(int16_t x, int16_t y, uint16_t rule, uint16_t font, const char* label);
void win_text(const Window* window, int16_t x, int16_t y, const char* text);

// A copy of text on the heap (plat_alloc), or null when there is no memory.
char* text_copy(const char* text);
