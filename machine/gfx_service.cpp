// The graphics service's request dispatch: unpacks the registers of each
// INT 5Fh service and calls the drawing primitives (gfx_draw.cpp,
// gfx_image.cpp). Registers that a service does not answer in stay as they
// came in.
#include "machine/gfx_service.h"

#include <cstring>

#include "machine/fonts.h"

namespace zm {

namespace {

int signed16(uint16_t value) { return static_cast<int16_t>(value); }

// The fonts and the addresses that service 10h answers for them.
struct FontAddress {
    const Font* font;
    FarAddr addr;
};
constexpr FontAddress FONT_ADDRESSES[] = {
    {&FONT_10X11, FONT_LARGE_ADDR},
    {&FONT_8X8, FONT_SMALL_ADDR},
};

const FontAddress* font_with_code(uint16_t code) {
    for (const FontAddress& entry : FONT_ADDRESSES)
        if (entry.font->code == code) return &entry;
    return nullptr;
}

const FontAddress* font_at(FarAddr addr) {
    for (const FontAddress& entry : FONT_ADDRESSES)
        if (entry.addr.seg == addr.seg && entry.addr.off == addr.off) return &entry;
    return nullptr;
}

}  // namespace

GfxService::GfxService(Screen& screen, FarMemory& memory) : screen_(screen), memory_(memory) {}

void GfxService::handle(Regs& regs, SRegs& segs, uint16_t bp) {
    const uint8_t al = regs.ax & 0xFF;
    // The settings are most requests: they are served here, where nothing
    // needs a frame, and the rest in handle_drawing.
    switch (regs.ax >> 8) {
        case 0x08:  // pen position
            settings_.pen_x = signed16(regs.cx);
            settings_.pen_y = signed16(regs.dx);
            break;
        case 0x09:  // color
            settings_.color = al;
            break;
        case 0x0A:  // replace rule
            settings_.rule = al;
            break;
        case 0x0B:  // line style
            settings_.line_style = regs.cx;
            break;
        case 0x10: {  // font address of font code CX, answered in DX:AX
            const FontAddress* found = font_with_code(regs.cx);
            regs.ax = found ? found->addr.off : 0;
            regs.dx = found ? found->addr.seg : 0;
            break;
        }
        case 0x11:  // select font at ES:DI; an address of no font changes nothing
            if (const FontAddress* found = font_at({segs.es, regs.di}))
                settings_.font = found->font->code;
            break;
        default:
            handle_drawing(regs, segs, bp);
            break;
    }
}

void GfxService::handle_drawing(const Regs& regs, const SRegs& segs, uint16_t bp) {
    const uint8_t service = regs.ax >> 8;
    const uint8_t al = regs.ax & 0xFF;
    const FarAddr es_di{segs.es, regs.di};
    const int cx = signed16(regs.cx), dx = signed16(regs.dx);

    switch (service) {
        case 0x00:  // set mode: 06h graphics (cleared), 03h text; other modes are ignored
            if (al == 0x06) {
                settings_.mode = 6;
                screen_.clear();
            } else if (al == 0x03) {
                settings_.mode = 3;
            }
            break;
        case 0x01:  // fill pattern, 8 bytes at ES:DI
            if (const uint8_t* pattern = memory_.resolve(es_di, sizeof settings_.pattern))
                std::memcpy(settings_.pattern, pattern, sizeof settings_.pattern);
            break;
        case 0x05:  // rectangle from the pen to (CX, DX), AL fill mode
            draw_rect(settings_.pen_x, settings_.pen_y, cx, dx, al);
            break;
        case 0x06:  // line from the pen to (CX, DX); the pen stays where it was
            draw_line(settings_.pen_x, settings_.pen_y, cx, dx);
            break;
        case 0x0D:  // get image of (CX, DX)-(SI, BP) into ES:DI
            get_image(cx, dx, signed16(regs.si), signed16(bp), memory_.bytes_from(es_di));
            break;
        case 0x0E:  // put image from ES:DI at (CX, DX), AL mode
            put_image(cx, dx, al, memory_.bytes_from(es_di));
            break;
        case 0x0F:  // text at (CX, DX), zero-terminated at ES:DI
            draw_text(cx, dx, memory_.bytes_from(es_di));
            break;
        default:  // unknown service: nothing changes
            break;
    }
}

}  // namespace zm
