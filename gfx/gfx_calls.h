// Graphics service requests on INT 5Fh and the mirror of the service's
// settings. Every setter records its value in the mirror, then makes the
// request; nothing here compares with the mirror or skips a request.
#pragma once

#include <cstdint>

#include "platform/platform.h"

inline constexpr int GFX_INT = 0x5F;

// The screen of graphics mode 6.
inline constexpr int16_t SCREEN_WIDTH_PX = 640;
inline constexpr int16_t SCREEN_HEIGHT_PX = 200;

inline constexpr uint16_t FONT_LARGE = 0x0A0B;  // cells 10 x 11, the default
inline constexpr uint16_t FONT_SMALL = 0x0808;  // cells 8 x 8

// Replace rules of service 0Ah, also the modes of a put image (0Eh): how
// drawn pixels combine with the screen. The program counts on RULE_REPLACE
// drawing the color as given (color 0 clears) and on RULE_XOR with color 1
// inverting; RULE_OPAQUE draws text cells whole.
enum : uint16_t {
    RULE_REPLACE = 0,
    RULE_XOR = 3,
    RULE_OPAQUE = 8,
};

// Line styles of service 0Bh: one bit a pixel.
inline constexpr uint16_t LINE_SOLID = 0xFFFF;
inline constexpr uint16_t LINE_DOTTED = 0xAAAA;

// Rectangle fill modes of service 05h.
enum : uint16_t {
    GFX_OUTLINE = 0,
    GFX_SOLID = 1,
    GFX_PATTERN = 2,
};

struct GfxState {
    int16_t pen_x;
    int16_t pen_y;
    uint16_t font;
    uint16_t rule;
    uint16_t color;
    uint16_t line_style;
    uint8_t pattern[8];
};

// The mirror: the settings last sent to the service.
extern GfxState gfx_mirror;

// Raises interrupt intno with AX to DX loaded; regs, when given, supplies SI
// and DI as it holds them and receives every register that comes back.
// Returns the AX that came back.
uint16_t gfx_call(int intno, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx,
                  Regs* regs = nullptr);

uint16_t gfx_move_to(int16_t x, int16_t y);
uint16_t gfx_set_color(uint16_t color);
uint16_t gfx_set_rule(uint16_t rule);
uint16_t gfx_set_line_style(uint16_t style);
uint16_t gfx_set_font(uint16_t font);
uint16_t gfx_set_pattern(const uint8_t* pattern);
uint16_t gfx_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint16_t gfx_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t fill_mode);
uint16_t gfx_text(int16_t x, int16_t y, const char* text);
// The buffer holds size bytes; the service writes inside them only.
void gfx_get_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, void* buffer, uint16_t size);
uint16_t gfx_put_image(int16_t x, int16_t y, uint8_t mode, const void* image, uint16_t size);

// Bytes an image of the rectangle (x1, y1)-(x2, y2) takes: one bit a pixel,
// rows rounded up to whole bytes, plus an 8-byte header. Unsigned 16 bits.
uint16_t gfx_image_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Back to the all-zero mirror of a freshly loaded program (for tests).
void gfx_reset_mirror();
