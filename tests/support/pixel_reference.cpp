/*
 * Draws lines, rectangles, text and images on its own screen, one pixel at a time. Drawing passes
 * through combine(), except for text under the opaque rule, which sets its pixels directly. The
 * caller sets color, rule, style, pattern and font beforehand; put_image() uses none of them and
 * takes its mode as an argument. get_image() produces the layout that put_image() reads.
 */
#include "support/pixel_reference.h"

#include <algorithm>
#include <cstdlib>

namespace zt {

using zm::Screen;

// Codes 1, 2 and 3 are AND, OR and XOR with the pixel already there; any other code stores the
// source as it is.
void PixelReference::combine(int x, int y, bool source, int code) {
    const bool now = screen.pixel(x, y);
    switch (code) {
        case 1:
            screen.set_pixel(x, y, now && source);
            break;
        case 2:
            screen.set_pixel(x, y, now || source);
            break;
        case 3:
            screen.set_pixel(x, y, now != source);
            break;
        default:
            screen.set_pixel(x, y, source);
            break;
    }
}

void PixelReference::line(int x1, int y1, int x2, int y2) {
    const int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    // The sum is the line's length only because one difference is 0: from (10, 5) to (7, 5) it
    // gives 4 pixels, x = 10 down to 7.
    const long n = std::abs(x2 - x1) + std::abs(y2 - y1) + 1L;
    // The style is read from bit 15 down, repeats after 16 pixels and starts afresh on each call;
    // a 0 bit leaves its pixel untouched.
    for (long k = 0; k < n; ++k)
        if ((style >> (15 - k % 16)) & 1)
            combine(static_cast<int>(x1 + sx * k), static_cast<int>(y1 + sy * k), color & 1, rule);
}

void PixelReference::rect(int x1, int y1, int x2, int y2, int fill_mode) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    // The pattern is tied to screen coordinates, not to the corner, so neighbouring fills join up.
    // At x = 10 bit 5 of the row's byte decides.
    if (fill_mode == 1 || fill_mode == 2) {
        for (int y = std::max(top, 0); y <= std::min(bottom, Screen::HEIGHT - 1); ++y)
            for (int x = std::max(left, 0); x <= std::min(right, Screen::WIDTH - 1); ++x)
                if (fill_mode == 1 || ((pattern[y & 7] >> (7 - (x & 7))) & 1))
                    combine(x, y, color & 1, rule);
        return;
    }
    // The sides leave out the corner rows, and a one-pixel height or width draws its line once. A
    // pixel combined twice would cancel itself under XOR.
    line(left, top, right, top);
    if (bottom != top) line(left, bottom, right, bottom);
    if (bottom - top >= 2) {
        line(left, top + 1, left, bottom - 1);
        if (right != left) line(right, top + 1, right, bottom - 1);
    }
}

void PixelReference::text(int x, int y, const std::string& s) {
    long cell_x = x;
    for (unsigned char ch : s) {
        if (ch == 0 || cell_x >= Screen::WIDTH) break;
        for (int r = 0; r < font->height; ++r)
            for (int c = 0; c < font->width; ++c) {
                const int px = static_cast<int>(cell_x + c), py = y + r;
                const bool glyph = font->pixel(ch, c, r);
                // Opaque text paints the whole cell: color 1 sets the glyph and clears its
                // background, color 0 does the reverse.
                if (rule == zm::RULE_OPAQUE)
                    screen.set_pixel(px, py, glyph == static_cast<bool>(color & 1));
                else if (glyph)
                    combine(px, py, color & 1, rule);
            }
        cell_x += font->width;
    }
}

void PixelReference::put_image(int x, int y, int mode, const std::vector<uint8_t>& image) {
    // Sizes are stored low byte first, and the rows start at byte 8, each padded to whole bytes.
    const int width = image[0] | image[1] << 8, height = image[2] | image[3] << 8;
    const int row_bytes = (width + 7) / 8;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            combine(x + c, y + r, (image[8 + r * row_bytes + c / 8] >> (7 - c % 8)) & 1, mode);
}

std::vector<uint8_t> PixelReference::get_image(int x1, int y1, int x2, int y2) const {
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    const int width = std::abs(x2 - x1) + 1, height = std::abs(y2 - y1) + 1;
    const int row_bytes = (width + 7) / 8;
    // Zero filling leaves header bytes 4 to 7 and the padding bits at 0. A 10 by 3 image takes 8 +
    // 2 * 3 = 14 bytes.
    std::vector<uint8_t> image(8 + static_cast<size_t>(row_bytes) * height, 0);
    image[0] = static_cast<uint8_t>(width);
    image[1] = static_cast<uint8_t>(width >> 8);
    image[2] = static_cast<uint8_t>(height);
    image[3] = static_cast<uint8_t>(height >> 8);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (screen.pixel(left + c, top + r))
                image[8 + r * row_bytes + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
    return image;
}

}  // namespace zt
