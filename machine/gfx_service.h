// The handheld's graphics service on INT 5Fh, drawing into a Screen.
#pragma once

#include <cstdint>
#include <span>

#include "machine/far_memory.h"
#include "machine/screen.h"
#include "platform/platform.h"

namespace zm {

// Where the service answers font addresses (service 10h). Offset 0008h is
// what a present service gives for the default font.
inline constexpr FarAddr FONT_LARGE_ADDR{0xF000, 0x0008};
inline constexpr FarAddr FONT_SMALL_ADDR{0xF100, 0x0008};

// Bytes of the image header that precedes the rows in 0Dh/0Eh images:
// width and height (16-bit little-endian), then four reserved bytes.
inline constexpr int IMAGE_HEADER = 8;

class GfxService {
public:
    GfxService(Screen& screen, FarMemory& memory);

    // Handles one request; regs and segs are updated in place as the service
    // answers. bp carries the fourth coordinate of service 0Dh.
    void handle(Regs& regs, SRegs& segs, uint16_t bp);

    // The settings the service holds.
    struct Settings {
        int pen_x = 0, pen_y = 0;
        uint16_t color = 1;
        uint16_t rule = RULE_REPLACE;
        uint16_t line_style = 0xFFFF;
        uint16_t font = 0x0A0B;
        uint8_t pattern[8] = {};
        int mode = 3;  // 3 text, 6 graphics
    };
    const Settings& settings() const { return settings_; }

private:
    // The drawing primitives, in the current settings (gfx_draw.cpp,
    // gfx_image.cpp). Buffers are what the request's far address reaches.
    void draw_line(int x1, int y1, int x2, int y2);
    void draw_rect(int x1, int y1, int x2, int y2, int fill_mode);
    // Draws up to the first zero byte or the end of text.
    void draw_text(int x, int y, std::span<const uint8_t> text);
    // Leaves `out` as it was when the image does not fit.
    void get_image(int x1, int y1, int x2, int y2, std::span<uint8_t> out);
    void put_image(int x, int y, int mode, std::span<const uint8_t> image);

    Screen& screen_;
    FarMemory& memory_;
    Settings settings_;

    // The services that draw, clear the screen or read the program's
    // buffers: handle's other cases.
    void handle_drawing(const Regs& regs, const SRegs& segs, uint16_t bp);
};

}  // namespace zm
