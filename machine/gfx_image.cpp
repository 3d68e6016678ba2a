// Saved images of the graphics service (services 0Dh and 0Eh): an 8-byte
// header (width, height as 16-bit little-endian, four zero bytes), then
// rows of (width + 7) / 8 bytes with bit 7 the leftmost pixel. Rows are
// moved a byte at a time, shifted where image and screen bytes do not line
// up, and combined with the screen a word at a time (raster.h).
#include <algorithm>
#include <cstring>
#include <utility>

#include "machine/gfx_service.h"
#include "machine/raster.h"

namespace zm {

namespace {

size_t image_bytes(size_t width, size_t height) { return (width + 7) / 8 * height + IMAGE_HEADER; }

// Copies n bytes sixteen (or eight) at a time, the last ones overlapping
// the others: image rows are short, and a call to memcpy would cost more
// than the copy.
inline void copy_bytes(uint8_t* out, const uint8_t* in, long n) {
    if (n >= 16) {
        for (long j = 0; j + 16 <= n; j += 16) std::memcpy(out + j, in + j, 16);
        std::memcpy(out + n - 16, in + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else {
        for (long j = 0; j < n; ++j) out[j] = in[j];
    }
}

// out[j] = src[j] << shift | src[j + 1] >> (8 - shift) for j < count, 0 <
// shift < 8, with src[0..count] all readable: eight bytes at a time, the
// last eight overlapping the others.
inline void shift_inside(const uint8_t* src, int shift, long count, uint8_t* out) {
    auto eight = [&](long j) {
        store_pixels64(out + j, load_pixels64(src + j) << shift | src[j + 8] >> (8 - shift));
    };
    if (count < 8) {
        for (long j = 0; j < count; ++j)
            out[j] = static_cast<uint8_t>(src[j] << shift | src[j + 1] >> (8 - shift));
        return;
    }
    long j = 0;
    for (; j + 8 <= count; j += 8) eight(j);
    if (j < count) eight(count - 8);
}

// out[j] = the 8 bits of a row of `length` bytes from bit `bit` + 8 * j,
// bit 7 first, for j < count; bits outside the row read as 0. Where the
// source bytes lie inside the row, no bound is checked: whole bytes are
// copied, shifted ones made eight at a time.
void shifted_bytes(const uint8_t* row, long length, long bit, long count, uint8_t* out) {
    const int shift = static_cast<int>(bit & 7);
    const long index = bit >> 3;  // rounds down, also for bits left of the row
    // The usual case, a row wholly inside: no clamps.
    if (index >= 0 && index + count + (shift != 0) <= length) {
        if (shift == 0)
            copy_bytes(out, row + index, count);
        else
            shift_inside(row + index, shift, count, out);
        return;
    }
    const long inner_first = std::clamp(-index, 0L, count);
    if (shift == 0) {
        const long inner_end = std::clamp(length - index, inner_first, count);
        for (long j = 0; j < inner_first; ++j) out[j] = 0;
        copy_bytes(out + inner_first, row + index + inner_first, inner_end - inner_first);
        for (long j = inner_end; j < count; ++j) out[j] = 0;
        return;
    }
    auto at = [&](long q) -> unsigned { return q >= 0 && q < length ? row[q] : 0; };
    auto slow = [&](long j) {
        out[j] = static_cast<uint8_t>(at(index + j) << shift | at(index + j + 1) >> (8 - shift));
    };
    // Each shifted byte takes two source bytes.
    const long inner_end = std::clamp(length - 1 - index, inner_first, count);
    for (long j = 0; j < inner_first; ++j) slow(j);
    auto eight = [&](long j) {
        store_pixels64(out + j,
                       load_pixels64(row + index + j) << shift | row[index + j + 8] >> (8 - shift));
    };
    long j = inner_first;
    if (inner_end - inner_first >= 8) {
        for (; j + 8 <= inner_end; j += 8) eight(j);
        // The last few again as the eight that end there: the same bytes.
        if (j < inner_end) eight(inner_end - 8);
        j = inner_end;
    }
    for (; j < inner_end; ++j)
        out[j] = static_cast<uint8_t>(row[index + j] << shift | row[index + j + 1] >> (8 - shift));
    for (; j < count; ++j) slow(j);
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

    uint8_t* dest = out.data() + IMAGE_HEADER;
    for (long r = 0; r < height; ++r, dest += row_bytes) {
        const long y = top + r;
        if (y < 0 || y >= Screen::HEIGHT)
            std::memset(dest, 0, row_bytes);
        else
            shifted_bytes(screen_.row(static_cast<int>(y)), Screen::STRIDE, left, row_bytes, dest);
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

    const RasterOp op = RasterOp::of(static_cast<uint16_t>(mode));
    const int b_first = static_cast<int>(x_first >> 3), b_last = static_cast<int>(x_last >> 3);
    // Each image row is first shifted into line with the screen's bytes;
    // the bytes outside the row's pixels stay zero and are masked off. The
    // rows are read as parts of the whole image, so that only its first and
    // last bytes need bounds: bits of a neighbouring row are masked off too.
    uint8_t line[Screen::STRIDE] = {};
    const RowSpan span(static_cast<int>(x_first), static_cast<int>(x_last));
    const uint8_t* rows = image.data() + IMAGE_HEADER;
    const long rows_size = static_cast<long>(image.size() - IMAGE_HEADER);
    span.combine_rows(screen_, static_cast<int>(y + r_first), static_cast<int>(y + r_last), op,
                      [&](int screen_y) {
                          const long r = screen_y - y;
                          shifted_bytes(rows, rows_size, 8 * (r * row_bytes + b_first) - x,
                                        b_last - b_first + 1, line + b_first);
                          return std::pair{SolidBits{0xFF}, RowBits{line}};
                      });
}

}  // namespace zm
