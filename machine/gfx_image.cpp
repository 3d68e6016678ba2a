// Saved images of the graphics service (services 0Dh and 0Eh): an 8-byte
// header (width, height as 16-bit little-endian, four zero bytes), then
// rows of (width + 7) / 8 bytes with bit 7 the leftmost pixel. Both copy a
// byte at a time, shifting where image and screen bytes are not aligned.
#include <algorithm>
#include <cstring>

#include "machine/gfx_service.h"

namespace zm {

namespace {

size_t image_bytes(size_t width, size_t height) { return (width + 7) / 8 * height + IMAGE_HEADER; }

// The 8 pixels from pixel `first` of a row of `length` bytes, bit 7 first;
// pixels outside the row read as 0.
uint8_t bits_at(const uint8_t* row, int length, long first) {
    if (first <= -8 || first >= 8L * length) return 0;
    if (first < 0) return static_cast<uint8_t>(row[0] >> -first);
    long index = first >> 3;
    unsigned pair = row[index] << 8 | (index + 1 < length ? row[index + 1] : 0);
    return static_cast<uint8_t>((pair << (first & 7)) >> 8);
}

uint8_t put_byte(uint8_t screen, uint8_t image, uint8_t mask, int mode) {
    switch (mode) {
        case 1:
            return screen & (image | ~mask);
        case 2:
            return screen | (image & mask);
        case 3:
            return screen ^ (image & mask);
        default:
            return static_cast<uint8_t>((screen & ~mask) | (image & mask));  // 0, and unknown modes
    }
}

}  // namespace

void GfxService::get_image(int x1, int y1, int x2, int y2, std::span<uint8_t> out) {
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    const long width = std::max(x1, x2) - left + 1L, height = std::max(y1, y2) - top + 1L;
    if (width > 0xFFFF || height > 0xFFFF || out.size() < image_bytes(width, height)) return;

    const int row_bytes = static_cast<int>((width + 7) / 8);
    const uint8_t last_mask = static_cast<uint8_t>(0xFF << (8 * row_bytes - width));
    const uint8_t header[IMAGE_HEADER] = {
        static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
        static_cast<uint8_t>(height >> 8)};
    std::memcpy(out.data(), header, IMAGE_HEADER);

    const int shift = left & 7;
    const long base = left >> 3;
    // A rectangle that starts on a byte and lies within the screen's width
    // copies whole bytes.
    const bool aligned = shift == 0 && left >= 0 && left + 8L * row_bytes <= Screen::WIDTH;
    uint8_t* dest = out.data() + IMAGE_HEADER;
    for (long r = 0; r < height; ++r, dest += row_bytes) {
        const long y = top + r;
        if (y < 0 || y >= Screen::HEIGHT) {
            std::memset(dest, 0, row_bytes);
            continue;
        }
        const uint8_t* row = screen_.row(static_cast<int>(y));
        if (aligned) {
            std::memcpy(dest, row + base, row_bytes);
        } else {
            for (int j = 0; j < row_bytes; ++j) {
                // Two screen bytes give the 8 pixels, where both are on the screen.
                const long first = left + 8L * j;
                if (first >= 0 && first + 15 < Screen::WIDTH) {
                    const long q = base + j;
                    dest[j] = static_cast<uint8_t>(row[q] << shift | row[q + 1] >> (8 - shift));
                } else {
                    dest[j] = bits_at(row, Screen::STRIDE, first);
                }
            }
        }
        dest[row_bytes - 1] &= last_mask;
    }
}

void GfxService::put_image(int x, int y, int mode, std::span<const uint8_t> image) {
    if (image.size() < IMAGE_HEADER) return;
    const long width = image[0] | image[1] << 8, height = image[2] | image[3] << 8;
    if (width == 0 || height == 0 || image.size() < image_bytes(width, height)) return;

    const int row_bytes = static_cast<int>((width + 7) / 8);
    const long x_first = std::max<long>(x, 0),
               x_last = std::min<long>(x + width - 1, Screen::WIDTH - 1);
    const long r_first = std::max<long>(0, -y),
               r_last = std::min<long>(height - 1, Screen::HEIGHT - 1 - y);
    if (x_first > x_last) return;

    const long b_first = x_first >> 3, b_last = x_last >> 3;
    const int shift = static_cast<int>(-x & 7);  // image bit offset of each screen byte
    for (long r = r_first; r <= r_last; ++r) {
        const uint8_t* source = image.data() + IMAGE_HEADER + r * row_bytes;
        uint8_t* row = screen_.row(static_cast<int>(y + r));
        // The end bytes may lie partly outside the image or the screen.
        for (long b : {b_first, b_last}) {
            const long from = std::max(8 * b, x_first), to = std::min(8 * b + 7, x_last);
            const uint8_t mask =
                static_cast<uint8_t>((0xFF >> (from & 7)) & (0xFF << (7 - (to & 7))));
            row[b] = put_byte(row[b], bits_at(source, row_bytes, 8 * b - x), mask, mode);
            if (b_first == b_last) break;
        }
        // The inner bytes lie wholly inside image and screen.
        if (b_last - b_first < 2) continue;
        const uint8_t* from = source + ((8 * (b_first + 1) - x) >> 3);
        uint8_t* to = row + b_first + 1;
        const size_t count = static_cast<size_t>(b_last - b_first - 1);
        if (mode == 0 && shift == 0) {
            std::memcpy(to, from, count);
        } else if (mode == 0) {
            for (size_t i = 0; i < count; ++i)
                to[i] = static_cast<uint8_t>(from[i] << shift | from[i + 1] >> (8 - shift));
        } else {
            for (size_t i = 0; i < count; ++i) {
                const uint8_t bits = static_cast<uint8_t>(
                    shift ? (from[i] << shift | from[i + 1] >> (8 - shift)) : from[i]);
                to[i] = put_byte(to[i], bits, 0xFF, mode);
            }
        }
    }
}

}  // namespace zm
