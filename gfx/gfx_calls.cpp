#include "gfx/gfx_calls.h"

#include <cstring>

GfxState gfx_mirror{};

namespace {

// Registers that a request does not use go to the service as 0, so every
// request is the same whatever ran before it.

// Service number in AH. Color, rule and fill mode are ORed into AL as they
// are; callers keep them within 0 to 255 (the mirror keeps all 16 bits).
constexpr uint16_t service(uint16_t ah) { return static_cast<uint16_t>(ah << 8); }

// A request that passes the far address of a buffer in ES:DI, with x and y
// (where the service takes any) in CX and DX.
uint16_t call_with_address(uint16_t ax, int16_t x, int16_t y, const void* buffer, size_t size) {
    FarAddr addr = plat_far(buffer, size);
    Regs regs{};
    regs.ax = ax;
    regs.cx = static_cast<uint16_t>(x);
    regs.dx = static_cast<uint16_t>(y);
    regs.di = addr.off;
    SRegs segs{};
    segs.es = addr.seg;
    plat_int86x(GFX_INT, &regs, &regs, &segs);
    return regs.ax;
}

}  // namespace

uint16_t gfx_call(int intno, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, Regs* regs) {
    Regs own{};
    Regs* r = regs ? regs : &own;
    r->ax = ax;
    r->bx = bx;
    r->cx = cx;
    r->dx = dx;
    plat_int86(intno, r, r);
    return r->ax;
}

uint16_t gfx_move_to(int16_t x, int16_t y) {
    gfx_mirror.pen_x = x;
    gfx_mirror.pen_y = y;
    return gfx_call(GFX_INT, service(0x08), 0, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

uint16_t gfx_set_color(uint16_t color) {
    gfx_mirror.color = color;
    return gfx_call(GFX_INT, service(0x09) | color, 0, 0, 0);
}

uint16_t gfx_set_rule(uint16_t rule) {
    gfx_mirror.rule = rule;
    return gfx_call(GFX_INT, service(0x0A) | rule, 0, 0, 0);
}

uint16_t gfx_set_line_style(uint16_t style) {
    gfx_mirror.line_style = style;
    return gfx_call(GFX_INT, service(0x0B), 0, style, 0);
}

uint16_t gfx_set_font(uint16_t font) {
    gfx_mirror.font = font;
    // 10h answers with the font's address in DX:AX; 11h selects the font at
    // ES:DI and gets every other register as 10h left it.
    Regs regs{};
    gfx_call(GFX_INT, service(0x10), 0, font, 0, &regs);
    SRegs segs{};
    segs.es = regs.dx;
    regs.di = regs.ax;
    regs.ax = static_cast<uint16_t>(service(0x11) | (regs.ax & 0x00FF));
    plat_int86x(GFX_INT, &regs, &regs, &segs);
    return regs.ax;
}

uint16_t gfx_set_pattern(const uint8_t* pattern) {
    for (int i = 0; i < 8; ++i) gfx_mirror.pattern[i] = pattern[i];
    // The service reads the caller's bytes, not the mirror's copy.
    return call_with_address(service(0x01), 0, 0, pattern, 8);
}

uint16_t gfx_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Service 06h draws from the pen position.
    gfx_move_to(x1, y1);
    return gfx_call(GFX_INT, service(0x06), 0, static_cast<uint16_t>(x2),
                    static_cast<uint16_t>(y2));
}

uint16_t gfx_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t fill_mode) {
    // Service 05h takes its first corner from the pen position.
    gfx_move_to(x1, y1);
    return gfx_call(GFX_INT, service(0x05) | fill_mode, 0, static_cast<uint16_t>(x2),
                    static_cast<uint16_t>(y2));
}

uint16_t gfx_text(int16_t x, int16_t y, const char* text) {
    return call_with_address(service(0x0F), x, y, text, std::strlen(text) + 1);
}

void gfx_get_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, void* buffer, uint16_t size) {
    // Service 0Dh wants y2 in BP. On the handheld this takes a routine in
    // writable data that saves and restores every register around the
    // interrupt; here the platform call loads BP and hands nothing back.
    FarAddr addr = plat_far(buffer, size);
    Regs regs{};
    regs.ax = service(0x0D);
    regs.cx = static_cast<uint16_t>(x1);
    regs.dx = static_cast<uint16_t>(y1);
    regs.si = static_cast<uint16_t>(x2);
    regs.di = addr.off;
    SRegs segs{};
    segs.es = addr.seg;
    plat_int86bp(GFX_INT, &regs, static_cast<uint16_t>(y2), &segs);
}

uint16_t gfx_put_image(int16_t x, int16_t y, uint8_t mode, const void* image, uint16_t size) {
    return call_with_address(service(0x0E) | mode, x, y, image, size);
}

uint16_t gfx_image_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    uint16_t width = static_cast<uint16_t>(x2 - x1 + 1);
    uint16_t height = static_cast<uint16_t>(y2 - y1 + 1);
    uint16_t row_bytes = static_cast<uint16_t>(static_cast<uint16_t>(width + 7) / 8);
    return static_cast<uint16_t>(row_bytes * height + 8);
}

void gfx_reset_mirror() { gfx_mirror = GfxState{}; }
