// Lines, rectangles and text of the graphics service, in its current
// settings. Everything is clipped to the screen by the Screen operations;
// loops over long off-screen stretches are cut to the visible part.
#include <algorithm>
#include <cstdlib>

#include "machine/fonts.h"
#include "machine/gfx_service.h"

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

}  // namespace

void GfxService::draw_line(int x1, int y1, int x2, int y2) {
    const uint16_t style = settings_.line_style;
    const int color = settings_.color;
    const uint16_t rule = settings_.rule;

    if (y1 == y2) {
        if (style == SOLID) {
            screen_.span(x1, x2, y1, color, rule);
        } else if (y1 >= 0 && y1 < Screen::HEIGHT) {
            styled_run(x1, x2 >= x1 ? 1 : -1, std::abs(x2 - x1) + 1L, 0, Screen::WIDTH - 1, style,
                       [&](int x) { screen_.plot(x, y1, color, rule); });
        }
        return;
    }
    if (x1 == x2) {
        if (x1 >= 0 && x1 < Screen::WIDTH)
            styled_run(y1, y2 >= y1 ? 1 : -1, std::abs(y2 - y1) + 1L, 0, Screen::HEIGHT - 1, style,
                       [&](int y) { screen_.plot(x1, y, color, rule); });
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
        if (styled(style, k)) screen_.plot(x1, y1, color, rule);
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
    const int color = settings_.color;
    const uint16_t rule = settings_.rule;

    if (fill_mode == 1 || fill_mode == 2) {
        const int first = std::max(top, 0), last = std::min(bottom, Screen::HEIGHT - 1);
        for (int y = first; y <= last; ++y) {
            if (fill_mode == 1)
                screen_.span(left, right, y, color, rule);
            else
                screen_.pattern_span(left, right, y, settings_.pattern[y & 7], color, rule);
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
    if (!font || y >= Screen::HEIGHT || y + font->height <= 0) return;
    const uint16_t cell_mask = static_cast<uint16_t>(0xFFFF << (16 - font->width));
    const int color = settings_.color & 1;
    const uint16_t rule = settings_.rule;
    const int first_row = std::max(0, -y), end_row = std::min(font->height, Screen::HEIGHT - y);

    int cell_x = x;
    for (size_t i = 0; i < text.size() && text[i] && cell_x < Screen::WIDTH;
         ++i, cell_x += font->width) {
        if (cell_x + font->width <= 0) continue;
        const uint16_t* glyph = font->rows + text[i] * font->height;
        for (int r = first_row; r < end_row; ++r) {
            if (rule == RULE_OPAQUE) {
                // The whole cell: no pixel of earlier text survives.
                screen_.stamp(cell_x, y + r, glyph[r], color, RULE_REPLACE);
                screen_.stamp(cell_x, y + r, static_cast<uint16_t>(~glyph[r] & cell_mask),
                              color ^ 1, RULE_REPLACE);
            } else if (glyph[r]) {
                screen_.stamp(cell_x, y + r, glyph[r], color, rule);
            }
        }
    }
}

}  // namespace zm
