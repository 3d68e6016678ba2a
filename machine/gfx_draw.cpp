// Lines and rectangles of the graphics service, in its current settings. Each request resolves its
// rule and color once into an ink (raster.h) and clips to the screen itself; loops over long
// off-screen stretches are cut to the visible part.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>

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

// Masks of rows by the row's number modulo 8: a fill pattern's, or one
// mask for every row.
struct RowMasks {
    uint64_t of[8];
    uint64_t operator()(int y) const { return of[y & 7]; }
};

// Pixel x of rows first..last (clipped, first <= last), four rows a go: a
// side of a box is a hundred rows or more.
template <Ink I>
void paint_column(Screen& screen, int x, int first, int last) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    auto paint = [bit](uint8_t& b) { b = inked<I>(b, bit); };
    uint8_t* byte = screen.row(first) + (x >> 3);
    const int rows = last - first + 1;
    int n = 0;
    for (; n + 4 <= rows; n += 4, byte += 4 * Screen::STRIDE) {
        paint(byte[0]);
        paint(byte[Screen::STRIDE]);
        paint(byte[2 * Screen::STRIDE]);
        paint(byte[3 * Screen::STRIDE]);
    }
    for (; n < rows; ++n, byte += Screen::STRIDE) paint(*byte);
}

// The same in a style: the row at `first` is pixel k0 of a line whose pixel
// k the style draws where its bit 15 - k % 16 is set, k counting down the
// screen (`down`) or up.
void paint_styled_column(Screen& screen, int x, int first, int last, InkBytes ink, uint16_t style,
                         long k0, bool down) {
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    uint8_t* byte = screen.row(first) + (x >> 3);
    // Bit 15 of `turn` is the style's bit for the current row; a row down
    // is the next pixel of the line, or the one before it.
    uint16_t turn = std::rotl(style, static_cast<int>(k0 & 15));
    const int step = down ? 1 : 15;
    for (int y = first; y <= last; ++y, byte += Screen::STRIDE) {
        *byte = ink.apply(*byte, static_cast<uint8_t>(bit & -(turn >> 15)));
        turn = std::rotl(turn, step);
    }
}

}  // namespace

void GfxService::draw_line(int x1, int y1, int x2, int y2) {
    const uint16_t style = settings_.line_style;
    const Ink ink = ink_of(RasterOp::of(settings_.rule), color_bits(settings_.color));
    if (ink == Ink::KEEP) return;

    if (y1 == y2) {
        const int x_first = std::max(std::min(x1, x2), 0);
        const int x_last = std::min(std::max(x1, x2), Screen::WIDTH - 1);
        if (y1 < 0 || y1 >= Screen::HEIGHT || x_first > x_last) return;
        RowMasks masks;
        std::fill(std::begin(masks.of), std::end(masks.of),
                  style == SOLID ? ~uint64_t{0} : style_word(style, x1, x2 >= x1 ? 1 : -1));
        const RowSpan span(x_first, x_last);
        with_ink(ink, [&]<Ink I>() { span.paint_rows<I>(screen_, y1, y1, masks); });
        return;
    }
    if (x1 == x2) {
        const int first = std::max(std::min(y1, y2), 0);
        const int last = std::min(std::max(y1, y2), Screen::HEIGHT - 1);
        if (x1 < 0 || x1 >= Screen::WIDTH || first > last) return;
        if (style == SOLID) {
            with_ink(ink, [&]<Ink I>() { paint_column<I>(screen_, x1, first, last); });
        } else {
            const bool down = y2 >= y1;
            const long k0 = down ? long{first} - y1 : long{y1} - first;
            paint_styled_column(screen_, x1, first, last, InkBytes::of(ink), style, k0, down);
        }
        return;
    }

    if (std::max(x1, x2) < 0 || std::min(x1, x2) >= Screen::WIDTH || std::max(y1, y2) < 0 ||
        std::min(y1, y2) >= Screen::HEIGHT)
        return;
    // Bresenham over the whole line, so the style stays in step with the
    // pixels even where the line starts off screen; plot clips.
    const InkBytes bytes = InkBytes::of(ink);
    auto plot = [&](int x, int y) {
        if (x >= 0 && x < Screen::WIDTH && y >= 0 && y < Screen::HEIGHT) {
            uint8_t& byte = screen_.row(y)[x >> 3];
            byte = bytes.apply(byte, static_cast<uint8_t>(0x80 >> (x & 7)));
        }
    };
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
        const Ink ink = ink_of(RasterOp::of(settings_.rule), color_bits(settings_.color));
        const int first = std::max(top, 0), last = std::min(bottom, Screen::HEIGHT - 1);
        const int x_first = std::max(left, 0), x_last = std::min(right, Screen::WIDTH - 1);
        if (x_first > x_last || first > last) return;
        const RowSpan span(x_first, x_last);
        if (fill_mode == 1) {
            with_ink(ink, [&]<Ink I>() {
                span.paint_rows<I>(screen_, first, last, [](int) { return ~uint64_t{0}; });
            });
            return;
        }
        // The pattern's rows as masks, anchored to the screen's rows.
        RowMasks masks;
        for (int k = 0; k < 8; ++k) masks.of[k] = SolidBits{settings_.pattern[k]}.value;
        with_ink(ink, [&]<Ink I>() { span.paint_rows<I>(screen_, first, last, masks); });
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
