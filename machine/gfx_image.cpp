// Saved images of the graphics service (services 0Dh and 0Eh): an 8-byte
// header (width, height as 16-bit little-endian, four zero bytes), then
// rows of (width + 7) / 8 bytes with bit 7 the leftmost pixel. A request
// works out once how its rows line up with the screen's: rows wholly on the
// screen are copied, or shifted eight bytes at a time, without bounds; a
// put shifts each image row straight into the screen's words (raster.h).
#include <algorithm>
#include <cstring>
#include <utility>

#include "machine/gfx_service.h"
#include "machine/raster.h"

namespace zm {

namespace {

size_t image_bytes(size_t width, size_t height) { return (width + 7) / 8 * height + IMAGE_HEADER; }

// Copies n bytes. Short rows take two copies that overlap, as a call to
// memcpy would cost more than they do; longer ones take the call, which
// moves them in a few wide steps.
inline void copy_bytes(uint8_t* out, const uint8_t* in, long n) {
    if (n >= 32) {
        std::memcpy(out, in, static_cast<size_t>(n));
    } else if (n >= 16) {
        std::memcpy(out, in, 16);
        std::memcpy(out + n - 16, in + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else {
        for (long j = 0; j < n; ++j) out[j] = in[j];
    }
}

// out[j] = src[j] << shift | src[j + 1] >> (8 - shift) for j < count, 0 <
// shift < 8, with src[0..count] all readable: sixteen bytes at a time, the
// last eight overlapping the others.
inline void shift_inside(const uint8_t* src, int shift, long count, uint8_t* out) {
    if (count < 8) {
        for (long j = 0; j < count; ++j)
            out[j] = static_cast<uint8_t>(src[j] << shift | src[j + 1] >> (8 - shift));
        return;
    }
    auto eight = [shift](const uint8_t* in, uint8_t* to) {
        store_pixels64(to, load_pixels64_at(in, shift));
    };
    const uint8_t* const src_last = src + count - 8;
    uint8_t* const out_last = out + count - 8;
    for (; out + 8 < out_last; src += 16, out += 16) {
        eight(src, out);
        eight(src + 8, out + 8);
    }
    if (out < out_last) eight(src, out);
    eight(src_last, out_last);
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

// An image row's bytes as the screen's words from word `first` on, which
// starts at `at`: the image lies on the screen's byte boundaries.
struct ImageBits {
    const uint8_t* at;
    int first;
    uint64_t word(int w) const {
        uint64_t bits;
        std::memcpy(&bits, at + 8 * (w - first), sizeof bits);
        return bits;
    }
};

// The same where the image's pixels lie `shift` (1..7) bits into its bytes.
struct ShiftedImageBits {
    const uint8_t* at;
    int first, shift;
    uint64_t word(int w) const {
        const uint8_t* bytes = at + 8 * (w - first);
        return memory_order(load_pixels64_at(bytes, shift));
    }
};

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

    // Rows above and below the screen read as zeros; the others are saved
    // by a loop chosen for the whole request.
    uint8_t* const rows = out.data() + IMAGE_HEADER;
    const long on_first = std::clamp<long>(-top, 0, height);
    const long on_end = std::clamp<long>(Screen::HEIGHT - top, on_first, height);
    std::memset(rows, 0, static_cast<size_t>(on_first * row_bytes));
    std::memset(rows + on_end * row_bytes, 0, static_cast<size_t>((height - on_end) * row_bytes));
    auto save_rows = [&](long r_first, long r_end, auto save_row) {
        uint8_t* dest = rows + r_first * row_bytes;
        for (long r = r_first; r < r_end; ++r, dest += row_bytes) {
            save_row(screen_.row(static_cast<int>(top + r)), dest);
            dest[row_bytes - 1] &= last_mask;
        }
    };
    auto clamped = [&](const uint8_t* row, uint8_t* dest) {
        shifted_bytes(row, Screen::STRIDE, left, row_bytes, dest);
    };
    if (left < 0 || left + width > Screen::WIDTH) return save_rows(on_first, on_end, clamped);

    // The rows lie on the screen: their bytes are read in place. A shifted
    // row also reads the byte after its last, which the screen's last row
    // lacks where the image reaches the right edge.
    const int index = left >> 3, shift = left & 7;
    if (shift == 0)
        return save_rows(on_first, on_end, [&](const uint8_t* row, uint8_t* dest) {
            copy_bytes(dest, row + index, row_bytes);
        });
    const bool reads_past = index + row_bytes >= Screen::STRIDE && top + on_end == Screen::HEIGHT;
    const long shifted_end = reads_past ? on_end - 1 : on_end;
    save_rows(on_first, shifted_end, [&](const uint8_t* row, uint8_t* dest) {
        shift_inside(row + index, shift, row_bytes, dest);
    });
    save_rows(shifted_end, on_end, clamped);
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
    if (x_first > x_last || r_first > r_last) return;

    const RasterOp op = RasterOp::of(static_cast<uint16_t>(mode));
    const RowSpan span(static_cast<int>(x_first), static_cast<int>(x_last));
    // Screen word w takes the row's bits from 64 w - x on: from its byte
    // (64 w - x) >> 3, skipping `shift` bits, and the next byte. The span's
    // end words take bits of the row's neighbours too (even of the header
    // for the first row), which their masks drop.
    const int shift = static_cast<int>((-x) & 7);
    const long first_byte = (64L * span.first - x) >> 3, last_byte = (64L * span.last - x) >> 3;
    const long bytes_read = last_byte - first_byte + 9;
    // Rows from `in_place` on would read past the buffer: they are read from
    // a copy of what the buffer holds, padded with zeros.
    const long reach = static_cast<long>(image.size()) - IMAGE_HEADER - (first_byte + bytes_read);
    const long in_place = reach < 0 ? 0 : reach / row_bytes + 1;
    const uint8_t* rows = image.data() + IMAGE_HEADER;
    uint8_t padded[Screen::STRIDE + 24];
    auto row_at = [&](long r) {
        const uint8_t* at = rows + r * row_bytes + first_byte;
        if (r < in_place) return at;
        const long available = image.data() + image.size() - at;
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, at, static_cast<size_t>(std::min(available, bytes_read)));
        return static_cast<const uint8_t*>(padded);
    };
    const int top = static_cast<int>(y + r_first), bottom = static_cast<int>(y + r_last);
    if (shift == 0) {
        span.combine_rows_from(screen_, top, bottom, op, [&](int screen_y) {
            return ImageBits{row_at(screen_y - y), span.first};
        });
    } else {
        span.combine_rows_from(screen_, top, bottom, op, [&](int screen_y) {
            return ShiftedImageBits{row_at(screen_y - y), span.first, shift};
        });
    }
}

}  // namespace zm
