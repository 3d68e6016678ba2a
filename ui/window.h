// Framed windows with optional shadow, title bar and saved background.
#pragma once

#include <cstdint>

enum : uint16_t {
    WIN_FRAME_MASK = 0x0F,
    WIN_SHADOW = 0x10,
    WIN_SMALL_FONT = 0x20,
    WIN_SAVE = 0x40,
};

struct Window {
    void* background;
    uint16_t style;
    uint16_t font;
    int16_t x1;
    int16_t y1;
    int16_t x2;
    int16_t y2;
    int16_t client_x;
    int16_t client_y;
    int16_t client_width;
    int16_t client_height;
};

// The checkerboard of the shadow.
extern const uint8_t WIN_HALFTONE[8];

Window* win_open(uint16_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* title);
void win_close(Window* window);
void win_inset(Window* window, int16_t n);
