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

bool same_address(FarAddr a, FarAddr b) { return a.seg == b.seg && a.off == b.off; }

}  // namespace

GfxService::GfxService(Screen& screen, FarMemory& memory) : screen_(screen), memory_(memory) {}

void GfxService::handle(Regs& regs, SRegs& segs, uint16_t bp) {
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
            if (const uint8_t* pattern = memory_.resolve_const(es_di, sizeof settings_.pattern))
                std::memcpy(settings_.pattern, pattern, sizeof settings_.pattern);
            break;
        case 0x05:  // rectangle from the pen to (CX, DX), AL fill mode
            draw_rect(settings_.pen_x, settings_.pen_y, cx, dx, al);
            break;
        case 0x06:  // line from the pen to (CX, DX); the pen stays where it was
            draw_line(settings_.pen_x, settings_.pen_y, cx, dx);
            break;
        case 0x08:  // pen position
            settings_.pen_x = cx;
            settings_.pen_y = dx;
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
        case 0x0D: {  // get image of (CX, DX)-(SI, BP) into ES:DI
            size_t size = memory_.available(es_di);
            if (uint8_t* out = size ? memory_.resolve(es_di, size) : nullptr)
                get_image(cx, dx, signed16(regs.si), signed16(bp), out, size);
            break;
        }
        case 0x0E: {  // put image from ES:DI at (CX, DX), AL mode
            size_t size = memory_.available(es_di);
            if (const uint8_t* image = size ? memory_.resolve_const(es_di, size) : nullptr)
                put_image(cx, dx, al, image, size);
            break;
        }
        case 0x0F: {  // text at (CX, DX), zero-terminated at ES:DI
            size_t size = memory_.available(es_di);
            if (const uint8_t* text = size ? memory_.resolve_const(es_di, size) : nullptr)
                draw_text(cx, dx, reinterpret_cast<const char*>(text), size);
            break;
        }
        case 0x10: {  // font address of font code CX, answered in DX:AX
            const FarAddr* addr = regs.cx == FONT_10X11.code ? &FONT_LARGE_ADDR
                                  : regs.cx == FONT_8X8.code ? &FONT_SMALL_ADDR
                                                             : nullptr;
            regs.ax = addr ? addr->off : 0;
            regs.dx = addr ? addr->seg : 0;
            break;
        }
        case 0x11:  // select font at ES:DI; an address of no font changes nothing
            if (same_address(es_di, FONT_LARGE_ADDR))
                settings_.font = FONT_10X11.code;
            else if (same_address(es_di, FONT_SMALL_ADDR))
                settings_.font = FONT_8X8.code;
            break;
        default:  // unknown service: nothing changes
            break;
    }
}

}  // namespace zm
