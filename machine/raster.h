// Row operations of the graphics service on the framebuffer, 64 pixels at a
// time. A request resolves its replace rule (or put mode) once: for a solid
// color into an Ink, which sets, clears or flips the pixels a mask selects;
// for a source that varies along the row into a RasterOp, whose kind gets a
// loop of its own, or a SourceRule, one loop for every kind.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "machine/screen.h"

namespace zm {

static_assert(Screen::WIDTH % 64 == 0, "rows are whole words");

// How source bits combine with the screen's bits where a mask selects
// them. Put modes share the rule codes: AND, OR and XOR, and every other
// code replaces. The rows of a request are combined by a loop made for its
// kind, so the per-word work is one or two operations.
struct RasterOp {
    enum Kind : uint8_t { REPLACE, AND, OR, XOR };
    Kind kind;

    static constexpr RasterOp of(uint16_t code) {
        switch (code) {
            case RULE_AND:
                return {AND};
            case RULE_OR:
                return {OR};
            case RULE_XOR:
                return {XOR};
            default:
                return {REPLACE};
        }
    }

    template <Kind K, typename T>
    static T apply(T screen, T mask, T source) {
        if constexpr (K == AND)
            return static_cast<T>(screen & ~(mask & ~source));
        else if constexpr (K == OR)
            return static_cast<T>(screen | (mask & source));
        else if constexpr (K == XOR)
            return static_cast<T>(screen ^ (mask & source));
        else
            return static_cast<T>((screen & ~mask) | (mask & source));
    }
};

// A rule (or put mode) for a source that varies along the row, as what each
// source word does where a mask selects: the screen's bits are cleared
// where (source & clear_by) ^ clear_flip is set, then flipped where source
// & flip_by is. One loop, with no branch, then serves every mode.
struct SourceRule {
    uint64_t clear_by, clear_flip, flip_by;

    static constexpr SourceRule of(RasterOp op) {
        constexpr uint64_t ALL = ~uint64_t{0};
        switch (op.kind) {
            case RasterOp::AND:
                return {ALL, ALL, 0};  // clear where the source is clear
            case RasterOp::OR:
                return {ALL, 0, ALL};  // clear, then flip, where it is set
            case RasterOp::XOR:
                return {0, 0, ALL};  // flip where it is set
            default:
                return {0, ALL, ALL};  // clear all, then flip where it is set
        }
    }

    uint64_t apply(uint64_t screen, uint64_t mask, uint64_t source) const {
        const uint64_t clear = (source & clear_by) ^ clear_flip;
        return (screen & ~(mask & clear)) ^ (mask & source & flip_by);
    }
};

// What a solid color does by a rule to the pixels a mask selects. On a
// one-bit screen every rule either sets them, clears them, flips them or
// leaves them be, so a solid fill or line is one operation a word.
enum class Ink : uint8_t { SET, CLEAR, FLIP, KEEP };

constexpr Ink ink_of(RasterOp op, uint8_t source) {
    const bool dark = source != 0;
    switch (op.kind) {
        case RasterOp::AND:
            return dark ? Ink::KEEP : Ink::CLEAR;
        case RasterOp::OR:
            return dark ? Ink::SET : Ink::KEEP;
        case RasterOp::XOR:
            return dark ? Ink::FLIP : Ink::KEEP;
        default:
            return dark ? Ink::SET : Ink::CLEAR;
    }
}

// Applies ink to the bits of `bits` that `mask` selects.
template <Ink I, typename T>
T inked(T bits, T mask) {
    if constexpr (I == Ink::SET)
        return static_cast<T>(bits | mask);
    else if constexpr (I == Ink::CLEAR)
        return static_cast<T>(bits & ~mask);
    else if constexpr (I == Ink::FLIP)
        return static_cast<T>(bits ^ mask);
    else
        return bits;
}

// An ink as two bytes, for loops of rarer shapes that take any ink without
// a branch: the selected bits are cleared where `clear` is set, then
// flipped where `flip` is.
struct InkBytes {
    uint8_t clear, flip;

    static constexpr InkBytes of(Ink ink) {
        switch (ink) {
            case Ink::SET:
                return {0xFF, 0xFF};
            case Ink::CLEAR:
                return {0xFF, 0x00};
            case Ink::FLIP:
                return {0x00, 0xFF};
            default:
                return {0x00, 0x00};
        }
    }

    uint8_t apply(uint8_t bits, uint8_t mask) const {
        return static_cast<uint8_t>((bits & ~(mask & clear)) ^ (mask & flip));
    }
};

// Calls f with ink as a template argument, so that a request's loop is
// made for its ink; KEEP changes nothing and calls nothing.
template <typename F>
void with_ink(Ink ink, F f) {
    switch (ink) {
        case Ink::SET:
            return f.template operator()<Ink::SET>();
        case Ink::CLEAR:
            return f.template operator()<Ink::CLEAR>();
        case Ink::FLIP:
            return f.template operator()<Ink::FLIP>();
        case Ink::KEEP:
            return;
    }
}

// A word of pixels, first pixel in the top bit, in memory order and back.
inline uint64_t memory_order(uint64_t pixels) {
    return std::endian::native == std::endian::little ? __builtin_bswap64(pixels) : pixels;
}

// Eight bytes of a row as one number, the first byte in the top bits, and
// back: pixels then shift along a row the way they do along its bytes.
inline uint64_t load_pixels64(const uint8_t* bytes) {
    uint64_t w;
    std::memcpy(&w, bytes, sizeof w);
    return memory_order(w);
}

inline void store_pixels64(uint8_t* bytes, uint64_t pixels) {
    const uint64_t w = memory_order(pixels);
    std::memcpy(bytes, &w, sizeof w);
}

// The 64 pixels from bit `shift` (0..7) of bytes[0] on, reading bytes[0..8]:
// two overlapping loads, so that both shift by the same count.
inline uint64_t load_pixels64_at(const uint8_t* bytes, int shift) {
    return load_pixels64(bytes) << shift | (load_pixels64(bytes + 1) << shift) >> 8;
}

// Four bytes the same way.
inline void store_pixels32(uint8_t* bytes, uint32_t pixels) {
    const uint32_t w =
        std::endian::native == std::endian::little ? __builtin_bswap32(pixels) : pixels;
    std::memcpy(bytes, &w, sizeof w);
}

// The row's eight bytes from byte 8 * word, as they lie in memory.
inline uint64_t load_word(const uint8_t* row, int word) {
    uint64_t w;
    std::memcpy(&w, row + 8 * word, sizeof w);
    return w;
}

inline void store_word(uint8_t* row, int word, uint64_t w) {
    std::memcpy(row + 8 * word, &w, sizeof w);
}

// The pixels from x & 63 to the end of their word, as a mask in memory order.
inline uint64_t from_pixel(int x) { return memory_order(~uint64_t{0} >> (x & 63)); }

// The pixels from the start of x's word to x & 63, as a mask in memory order.
inline uint64_t to_pixel(int x) { return memory_order(~uint64_t{0} << (63 - (x & 63))); }

// The same byte everywhere along a row (a color, a fill pattern).
struct SolidBits {
    uint64_t value;
    explicit SolidBits(uint8_t byte) : value(byte * uint64_t{0x0101010101010101}) {}
    uint64_t word(int) const { return value; }
};

// The pixels x1..x2 of a row (0 <= x1 <= x2 < WIDTH) as words: a request
// works this out once and combines each of its rows by it, 64 pixels at a
// time. The screen's rows are whole words; the end words are masked to the
// span.
struct RowSpan {
    int first, last;
    uint64_t left, right;  // the end words' masks; one word has both in `left`

    RowSpan(int x1, int x2)
        : first(x1 >> 6), last(x2 >> 6), left(from_pixel(x1)), right(to_pixel(x2)) {
        if (first == last) left &= right;
    }

    // Calls work(y, row, f, l, left_mask, right_mask) for rows first..last of
    // the screen, row pointing at the row's bytes. The span's members are
    // passed as copies, so that each loop keeps them in registers: the
    // row's bytes could otherwise alias them.
    template <typename RowWork>
    void each_row(Screen& screen, int first_row, int last_row, RowWork work) const {
        if (first_row > last_row) return;
        const int f = first, l = last;
        const uint64_t left_mask = left, right_mask = right;
        uint8_t* row = screen.row(first_row);
        for (int y = first_row; y <= last_row; ++y, row += Screen::STRIDE)
            work(y, row, f, l, left_mask, right_mask);
    }

    // Replaces the span of rows first..last of the screen with whole rows of
    // a source: source_of(y).word(w) gives screen word w's bits for row y.
    // Only the end words are masked; the middle ones are plain stores, two
    // at a time, both read before either is written so that a copy moves
    // them as one.
    template <typename SourceOfRow>
    void replace_rows(Screen& screen, int first_row, int last_row, SourceOfRow source_of) const {
        each_row(screen, first_row, last_row,
                 [&](int y, uint8_t* row, int f, int l, uint64_t left_mask, uint64_t right_mask) {
                     const auto source = source_of(y);
                     auto put_end = [row](int w, uint64_t mask, uint64_t bits) {
                         store_word(
                             row, w,
                             RasterOp::apply<RasterOp::REPLACE>(load_word(row, w), mask, bits));
                     };
                     put_end(f, left_mask, source.word(f));
                     if (f == l) return;
                     int w = f + 1;
                     for (; w + 1 < l; w += 2) {
                         const uint64_t a = source.word(w), b = source.word(w + 1);
                         store_word(row, w, a);
                         store_word(row, w + 1, b);
                     }
                     if (w < l) store_word(row, w, source.word(w));
                     put_end(l, right_mask, source.word(l));
                 });
    }

    // Combines the span of rows first..last of the screen with whole rows of
    // a source, by any rule: one loop for all of them (see SourceRule).
    template <typename SourceOfRow>
    void combine_rows_by(Screen& screen, int first_row, int last_row, const SourceRule rule,
                         SourceOfRow source_of) const {
        each_row(
            screen, first_row, last_row,
            [&](int y, uint8_t* row, int f, int l, uint64_t left_mask, uint64_t right_mask) {
                const auto source = source_of(y);
                for (int w = f; w <= l; ++w) {
                    const uint64_t mask = w == f ? left_mask : w == l ? right_mask : ~uint64_t{0};
                    store_word(row, w, rule.apply(load_word(row, w), mask, source.word(w)));
                }
            });
    }

    // Applies ink to rows first..last of the screen where mask_of(y), a word
    // in memory order, has a bit set. A mask that is all ones for every row
    // (a solid fill) makes the middle words plain stores, or one flip each.
    template <Ink I, typename MaskOfRow>
    void paint_rows(Screen& screen, int first_row, int last_row, MaskOfRow mask_of) const {
        each_row(screen, first_row, last_row,
                 [&](int y, uint8_t* row, int f, int l, uint64_t left_mask, uint64_t right_mask) {
                     const uint64_t mask = mask_of(y);
                     auto paint = [row](int w, uint64_t select) {
                         store_word(row, w, inked<I>(load_word(row, w), select));
                     };
                     paint(f, mask & left_mask);
                     if (f == l) return;
                     for (int w = f + 1; w < l; ++w) paint(w, mask);
                     paint(l, mask & right_mask);
                 });
    }
};

// The source byte of a color: only its low bit counts on a one-bit screen.
inline uint8_t color_bits(int color) { return (color & 1) ? 0xFF : 0x00; }

}  // namespace zm
