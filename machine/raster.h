// Row operations of the graphics service on the framebuffer's bytes. A
// request resolves its replace rule (or put mode) into a RasterOp once; the
// rows are then combined a whole byte, and in the middle of a row eight
// bytes, at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "machine/screen.h"

namespace zm {

// How source bits combine with the screen's bits where a mask selects them:
// the selected bits are cleared where `clear` ^ (source & `toggle`) is set,
// then flipped where source & `flip` is set. Each field is all ones or all
// zeros, so one formula without branches serves every rule. Put modes share
// the rule codes: AND, OR and XOR, and every other code replaces.
struct RasterOp {
    uint64_t clear, toggle, flip;

    static constexpr RasterOp of(uint16_t code) {
        constexpr uint64_t ALL = ~uint64_t{0};
        switch (code) {
            case RULE_AND:  // cleared where the source is clear
                return {ALL, ALL, 0};
            case RULE_OR:  // cleared, then flipped, where the source is set
                return {0, ALL, ALL};
            case RULE_XOR:  // flipped where the source is set
                return {0, 0, ALL};
            default:  // replace: cleared, then flipped where the source is set
                return {ALL, 0, ALL};
        }
    }

    template <typename T>
    T apply(T screen, T mask, T source) const {
        const T picked = mask & source;
        const T cleared = (mask & static_cast<T>(clear)) ^ (picked & static_cast<T>(toggle));
        return static_cast<T>((screen & ~cleared) ^ (picked & static_cast<T>(flip)));
    }
};

// The same byte everywhere along a row (a color, a fill pattern).
struct SolidBits {
    uint8_t value;
    uint8_t byte(int) const { return value; }
    uint64_t word(int) const { return value * uint64_t{0x0101010101010101}; }
};

// Bytes that line up with the screen's: data[0] is screen byte `first`,
// every byte flipped by `invert`.
struct RowBits {
    const uint8_t* data;
    int first;
    uint8_t invert = 0;
    uint8_t byte(int index) const { return data[index - first] ^ invert; }
    uint64_t word(int index) const {
        uint64_t w;
        std::memcpy(&w, data + (index - first), sizeof w);
        return w ^ (invert * uint64_t{0x0101010101010101});
    }
};

// Combines source into the pixels x1..x2 of a row (0 <= x1 <= x2 < WIDTH)
// where mask has a bit set: partial bytes at the ends, words in between.
template <typename Mask, typename Source>
void combine_row(uint8_t* row, int x1, int x2, const Mask& mask, const Source& source,
                 const RasterOp& op) {
    const int first = x1 >> 3, last = x2 >> 3;
    const uint8_t left = static_cast<uint8_t>(0xFF >> (x1 & 7));
    const uint8_t right = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
    if (first == last) {
        row[first] =
            op.apply<uint8_t>(row[first], left & right & mask.byte(first), source.byte(first));
        return;
    }
    row[first] = op.apply<uint8_t>(row[first], left & mask.byte(first), source.byte(first));
    int i = first + 1;
    for (; i + 8 <= last; i += 8) {
        uint64_t w;
        std::memcpy(&w, row + i, sizeof w);
        w = op.apply<uint64_t>(w, mask.word(i), source.word(i));
        std::memcpy(row + i, &w, sizeof w);
    }
    for (; i < last; ++i) row[i] = op.apply<uint8_t>(row[i], mask.byte(i), source.byte(i));
    row[last] = op.apply<uint8_t>(row[last], right & mask.byte(last), source.byte(last));
}

// Combines one pixel (0 <= x < WIDTH); source is 0x00 or 0xFF.
inline void combine_pixel(uint8_t* row, int x, uint8_t source, const RasterOp& op) {
    uint8_t& byte = row[x >> 3];
    byte = op.apply<uint8_t>(byte, static_cast<uint8_t>(0x80 >> (x & 7)), source);
}

// The source byte of a color: only its low bit counts on a one-bit screen.
inline uint8_t color_bits(int color) { return (color & 1) ? 0xFF : 0x00; }

}  // namespace zm
