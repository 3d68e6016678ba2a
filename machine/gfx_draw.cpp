// Lines, rectangles and text of the graphics service, in its current
// settings. Each request resolves the rule once (raster.h) and clips to the
// screen itself; loops over long off-screen stretches are cut to the
// first_cell part.
#include <algorithm>
#include <cstdlib>

#include "machine/fonts.h"
#include "machine/gfx_service.h"
#include "machine/raster.h"

namespace zm {

namespace {

constexpr uint16_t SOLID = 0xFFFF;

// Pixel k of a line (from 0 at its start) is drawn where the style has
// bit 15 - k % 16 set.
bool styled(uint16_t style, long k) { return (style >> (15 - (k & 15))) & 1; }

// Styled run of n pixels from `start` along one axis in direction `step`:
// calls draw(pos) for the pixels whose position lies in [lo, hi].
template <typename Draw>
void styled_run(int start, int step, long n, int lo, int hi, uint16_t style, Draw draw) {
    // The first and last k for which start + step * k lies in [lo, hi].
    long k_first = step > 0 ? lo - start : start - hi;
    long k_last = step > 0 ? hi - start : start - lo;
    k_first = std::max(k_first, 0L);
    k_last = std::min(k_last, n - 1);
    for (long k = k_first; k <= k_last; ++k)
        if (styled(style, k)) draw(static_cast<int>(start + step * k));
}

// Combines `source` into the pixels x1..x2 (either order) of row y where
// `pattern` has a bit set; clipped.
void fill_span(Screen& screen, int x1, int x2, int y, uint8_t pattern, uint8_t source,
               const RasterOp& op) {
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, Screen::WIDTH - 1);
    if (y < 0 || y >= Screen::HEIGHT || x1 > x2) return;
    combine_row(screen.row(y), x1, x2, SolidBits{pattern}, SolidBits{source}, op);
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
        if (style == SOLID) {
            fill_span(screen_, x1, x2, y1, 0xFF, source, op);
        } else if (y1 >= 0 && y1 < Screen::HEIGHT) {
            styled_run(x1, x2 >= x1 ? 1 : -1, std::abs(x2 - x1) + 1L, 0, Screen::WIDTH - 1, style,
                       [&](int x) { plot(x, y1); });
        }
        return;
    }
    if (x1 == x2) {
        if (x1 >= 0 && x1 < Screen::WIDTH)
            styled_run(y1, y2 >= y1 ? 1 : -1, std::abs(y2 - y1) + 1L, 0, Screen::HEIGHT - 1, style,
                       [&](int y) { plot(x1, y); });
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
        for (int y = first; y <= last; ++y) {
            const uint8_t pattern = fill_mode == 1 ? 0xFF : settings_.pattern[y & 7];
            if (pattern) fill_span(screen_, left, right, y, pattern, source, op);
        }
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

void GfxService::draw_text(int x, int y, std::span<const uint8_t> text) {
    const Font* font = font_by_code(settings_.font);
    if (!font || y >= Screen::HEIGHT || y + font->height <= 0 || x >= Screen::WIDTH) return;
    const int width = font->width;
    // The characters before the zero, the end of the buffer or the right
    // edge; those wholly left of the screen are skipped.
    long count = 0;
    while (count < static_cast<long>(text.size()) && text[count] &&
           x + count * width < Screen::WIDTH)
        ++count;
    const long first_cell = x + width > 0 ? 0 : (-x - width) / width + 1;
    if (first_cell >= count) return;
    const int cells_first = static_cast<int>(std::max<long>(x, 0));
    const int cells_last =
        static_cast<int>(std::min<long>(x + count * width - 1, Screen::WIDTH - 1));

    const bool opaque = settings_.rule == RULE_OPAQUE;
    const uint8_t source = color_bits(settings_.color);
    const RasterOp op = RasterOp::of(opaque ? uint16_t{RULE_REPLACE} : settings_.rule);
    // One row of glyph bits lined up with the screen's bytes; the cells at
    // either end may reach two bytes beyond it.
    constexpr int MARGIN = 2;
    uint8_t glyphs[MARGIN + Screen::STRIDE + MARGIN + 1];
    const int byte_first = static_cast<int>((x + first_cell * width) >> 3);
    const int byte_last = static_cast<int>(((x + (count - 1) * width) >> 3) + 2);
    const int first_row = std::max(0, -y), end_row = std::min(font->height, Screen::HEIGHT - y);
    for (int r = first_row; r < end_row; ++r) {
        std::fill(glyphs + MARGIN + byte_first, glyphs + MARGIN + byte_last + 1, 0);
        for (long i = first_cell; i < count; ++i) {
            const int cell_x = static_cast<int>(x + i * width);
            const uint16_t bits = font->rows[text[i] * font->height + r];
            // The cell's 16 bits over three bytes; bit 23 is the first byte's bit 7.
            const uint32_t spread = (static_cast<uint32_t>(bits) << 8) >> (cell_x & 7);
            uint8_t* at = glyphs + MARGIN + (cell_x >> 3);
            at[0] |= static_cast<uint8_t>(spread >> 16);
            at[1] |= static_cast<uint8_t>(spread >> 8);
            at[2] |= static_cast<uint8_t>(spread);
        }
        uint8_t* row = screen_.row(y + r);
        if (opaque) {
            // The whole cell: glyph pixels in the color, the rest in the other.
            combine_row(row, cells_first, cells_last, SolidBits{0xFF},
                        RowBits{glyphs + MARGIN, 0, static_cast<uint8_t>(~source)}, op);
        } else {
            combine_row(row, cells_first, cells_last, RowBits{glyphs + MARGIN, 0},
                        SolidBits{source}, op);
        }
    }
}

}  // namespace zm
