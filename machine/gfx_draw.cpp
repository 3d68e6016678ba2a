// Lines and rectangles of the graphics service, in its current settings. Each request resolves the
// rule once (raster.h) and clips to the screen itself; loops over long off-screen stretches are cut
// to the visible part.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

#include "machine/gfx_service.h"
#include "machine/raster.h"

namespace zm {

namespace {

constexpr uint16_t SOLID = 0xFFFF;

// Pixel k of a line (from 0 at its start) is drawn where the style has
// bit 15 - k % 16 set.
bool styled(uint16_t style, long k) { return (style >> (15 - (k & 15))) & 1; }

// The line style of a row drawn from x1 in direction `step`, as a mask of
// 64 pixels in memory order. Pixel x is the |x - x1|-th of the line; as 64
// is a multiple of the style's 16 pixels, every word of the row has the
// same mask.
uint64_t style_word(uint16_t style, int x1, int step) {
    uint16_t sixteen;  // bit 15 for the first pixel of a word
    if (step > 0) {
        // Pixel 16n + j is the line's (16n + j - x1)-th: style bit 15 - (j - x1).
        sixteen = std::rotl(style, x1 & 15 ? 16 - (x1 & 15) : 0);
    } else {
        // Pixel 16n + j is the line's (x1 - 16n - j)-th: style bit 15 - (x1 - j),
        // which is bit x1 - j of the reversed style.
        uint16_t reversed = 0;
        for (int b = 0; b < 16; ++b)
            reversed |= static_cast<uint16_t>(((style >> b) & 1) << (15 - b));
        sixteen = std::rotl(reversed, 15 - (x1 & 15));
    }
    return memory_order(sixteen * uint64_t{0x0001000100010001});
}

// Combines `source` into the pixels x1..x2 (either order) of row y where
// `mask` has a bit set; clipped.
void fill_span(Screen& screen, int x1, int x2, int y, SolidBits mask, uint8_t source,
               const RasterOp& op) {
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, Screen::WIDTH - 1);
    if (y < 0 || y >= Screen::HEIGHT || x1 > x2) return;
    RowSpan(x1, x2).combine(screen.row(y), mask, SolidBits{source}, op);
}

}  // namespace

void GfxService::draw_line(int x1, int y1, int x2, int y2) {
    const uint16_t style = settings_.line_style;
    const uint8_t source = color_bits(settings_.color);
    const RasterOp op = RasterOp::of(settings_.rule);
    auto plot = [&](int x, int y) {
        if (x >= 0 && x < Screen::WIDTH && y >= 0 && y < Screen::HEIGHT)
            combine_pixel(screen_.row(y), x, source, op);
    };

    if (y1 == y2) {
        const SolidBits mask = style == SOLID
                                   ? SolidBits{0xFF}
                                   : SolidBits::of_word(style_word(style, x1, x2 >= x1 ? 1 : -1));
        fill_span(screen_, x1, x2, y1, mask, source, op);
        return;
    }
    if (x1 == x2) {
        if (x1 < 0 || x1 >= Screen::WIDTH) return;
        // One pixel of each row: the rows' loop is chosen once for the rule,
        // and the style says which rows take part.
        const int first = std::max(std::min(y1, y2), 0);
        const int last = std::min(std::max(y1, y2), Screen::HEIGHT - 1);
        const RowSpan column(x1, x1);
        const SolidBits ink{source};
        if (style == SOLID) {
            column.combine_rows(screen_, first, last, op, [&](int) {
                return std::pair{SolidBits{0xFF}, ink};
            });
        } else {
            const bool down = y2 >= y1;
            column.combine_rows(screen_, first, last, op, [&](int y) {
                const bool on = styled(style, down ? long{y} - y1 : long{y1} - y);
                return std::pair{SolidBits{on ? uint8_t{0xFF} : uint8_t{0}}, ink};
            });
        }
        return;
    }

    if (std::max(x1, x2) < 0 || std::min(x1, x2) >= Screen::WIDTH || std::max(y1, y2) < 0 ||
        std::min(y1, y2) >= Screen::HEIGHT)
        return;
    // Bresenham over the whole line, so the style stays in step with the
    // pixels even where the line starts off screen; plot clips.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (long k = 0;; ++k) {
        if (styled(style, k)) plot(x1, y1);
        if (x1 == x2 && y1 == y2) break;
        int twice = 2 * err;
        if (twice >= dy) {
            err += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void GfxService::draw_rect(int x1, int y1, int x2, int y2, int fill_mode) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);

    if (fill_mode == 1 || fill_mode == 2) {
        const uint8_t source = color_bits(settings_.color);
        const RasterOp op = RasterOp::of(settings_.rule);
        const int first = std::max(top, 0), last = std::min(bottom, Screen::HEIGHT - 1);
        const int x_first = std::max(left, 0), x_last = std::min(right, Screen::WIDTH - 1);
        if (x_first > x_last) return;
        const uint8_t* pattern = settings_.pattern;
        RowSpan(x_first, x_last).combine_rows(screen_, first, last, op, [&](int y) {
            return std::pair{SolidBits{fill_mode == 1 ? uint8_t{0xFF} : pattern[y & 7]},
                             SolidBits{source}};
        });
        return;
    }

    // Outline (mode 0; unknown modes draw it too). Every pixel exactly once,
    // so XOR leaves no holes: top and bottom rows, then the sides between.
    draw_line(left, top, right, top);
    if (bottom != top) draw_line(left, bottom, right, bottom);
    if (bottom - top >= 2) {
        draw_line(left, top + 1, left, bottom - 1);
        if (right != left) draw_line(right, top + 1, right, bottom - 1);
    }
}

}  // namespace zm
