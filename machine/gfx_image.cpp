// Saved images of the graphics service (services 0Dh and 0Eh): an 8-byte
// header (width, height as 16-bit little-endian, four zero bytes), then
// rows of (width + 7) / 8 bytes with bit 7 the leftmost pixel. A request
// works out once how its rows line up with the screen's: rows wholly on the
// screen are copied, or shifted eight bytes at a time, without bounds; a
// put shifts each image row straight into the screen's words (raster.h).
#include <algorithm>
#include <cstring>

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

// out[j] = src[j] << shift | src[j + 1] >> (8 - shift) for j < count, 0 <=
// shift < 8, with src[0..count] all readable. Rows of eight bytes or more
// go eight at a time (RowShift, which a request of many rows makes once).
class RowShift {
public:
    RowShift(int shift, long count)
        : shift_(shift), last_(count - 8), pairs_((count - 1) / 16), single_((count - 1) / 8 & 1) {}

    // Pairs of eights, maybe one eight more, then the eight that end the
    // row, overlapping the others.
    void operator()(const uint8_t* src, uint8_t* out) const {
        const int shift = shift_;
        auto eight = [shift](const uint8_t* in, uint8_t* to) {
            store_pixels64(to, load_pixels64_at(in, shift));
        };
        const uint8_t* in = src;
        uint8_t* to = out;
        for (long k = 0; k < pairs_; ++k, in += 16, to += 16) {
            eight(in, to);
            eight(in + 8, to + 8);
        }
        if (single_) eight(in, to);
        eight(src + last_, out + last_);
    }

private:
    int shift_;
    long last_, pairs_;
    bool single_;
};

inline void shift_inside(const uint8_t* src, int shift, long count, uint8_t* out) {
    if (count >= 8) return RowShift(shift, count)(src, out);
    for (long j = 0; j < count; ++j)
        out[j] = static_cast<uint8_t>(src[j] << shift | src[j + 1] >> (8 - shift));
}

// out[j] = the 8 bits of a screen row from bit `bit` + 8 * j, bit 7 first,
// for j < count; bits outside the row read as 0. For rows that reach past
// the screen's edges: the row is copied between zeros, and only the bytes
// made of its bits are shifted.
void clamped_bytes(const uint8_t* row, long bit, long count, uint8_t* out) {
    constexpr long PAD = 8;
    uint8_t padded[PAD + Screen::STRIDE + PAD] = {};
    std::memcpy(padded + PAD, row, Screen::STRIDE);
    const long index = bit >> 3;  // rounds down, also for bits left of the row
    // out[j] is made of the row's bytes index + j and index + j + 1.
    const long first = std::clamp(-index - 1, 0L, count);
    const long end = std::clamp(Screen::STRIDE - index, first, count);
    std::memset(out, 0, static_cast<size_t>(first));
    std::memset(out + end, 0, static_cast<size_t>(count - end));
    if (first < end)
        shift_inside(padded + PAD + index + first, static_cast<int>(bit & 7), end - first,
                     out + first);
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

// The same where the image's pixels lie `shift` (0..7) bits into its bytes:
// each word takes nine bytes.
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
        if (r_first >= r_end) return;
        uint8_t* dest = rows + r_first * row_bytes;
        const uint8_t* row = screen_.row(static_cast<int>(top + r_first));
        for (long r = r_first; r < r_end; ++r, dest += row_bytes, row += Screen::STRIDE) {
            save_row(row, dest);
            dest[row_bytes - 1] &= last_mask;
        }
    };
    auto clamped = [&](const uint8_t* row, uint8_t* dest) {
        clamped_bytes(row, left, row_bytes, dest);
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
    if (row_bytes < 8) return save_rows(on_first, on_end, clamped);  // a few bytes a row
    const RowShift shift_row(shift, row_bytes);
    save_rows(on_first, shifted_end, [index, shift_row](const uint8_t* row, uint8_t* dest) {
        shift_row(row + index, dest);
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
    // Screen word w takes the row's bits from 64 w - x on: from the nine
    // bytes at (64 w - x) >> 3, skipping `shift` bits. The span's end words
    // take bits of the row's neighbours too (even of the header for the
    // first row), which their masks drop.
    const int shift = static_cast<int>((-x) & 7);
    const long first_byte = (64L * span.first - x) >> 3, last_byte = (64L * span.last - x) >> 3;
    const long bytes_read = last_byte - first_byte + 9;
    // Rows from `in_place` on would read past the buffer: they are read from
    // a copy of what the buffer holds, padded with zeros.
    const long reach = static_cast<long>(image.size()) - IMAGE_HEADER - (first_byte + bytes_read);
    const long in_place = reach < 0 ? 0 : reach / row_bytes + 1;
    const uint8_t* rows = image.data() + IMAGE_HEADER;
    uint8_t padded[Screen::STRIDE + 24];
    auto in_place_at = [&](int screen_y) {
        return rows + (screen_y - y) * long{row_bytes} + first_byte;
    };
    auto row_at = [&](int screen_y) {
        const uint8_t* at = in_place_at(screen_y);
        if (screen_y - y < in_place) return at;
        const long available = image.data() + image.size() - at;
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, at, static_cast<size_t>(std::min(available, bytes_read)));
        return static_cast<const uint8_t*>(padded);
    };
    const int top = static_cast<int>(y + r_first), bottom = static_cast<int>(y + r_last);
    // A restored window is a REPLACE: its rows read in place have loops of
    // their own. Other modes, and the few padded rows, share one.
    int shared_first = top;
    if (op.kind == RasterOp::REPLACE) {
        shared_first = static_cast<int>(std::clamp<long>(y + in_place, top, bottom + 1L));
        if (shift == 0) {
            span.replace_rows(screen_, top, shared_first - 1, [&](int screen_y) {
                return ImageBits{in_place_at(screen_y), span.first};
            });
        } else {
            span.replace_rows(screen_, top, shared_first - 1, [&](int screen_y) {
                return ShiftedImageBits{in_place_at(screen_y), span.first, shift};
            });
        }
    }
    span.combine_rows_by(screen_, shared_first, bottom, SourceRule::of(op), [&](int screen_y) {
        return ShiftedImageBits{row_at(screen_y), span.first, shift};
    });
}

}  // namespace zm
