#include "machine/screen.h"

#include <utility>

namespace zm {

namespace {

// A rule and color reduced to what they do to the bits selected by a mask:
// clear them, set them, or flip them. Resolving this once per primitive
// keeps the per-byte work free of branches.
struct BitOp {
    uint8_t clear, set, flip;

    uint8_t apply(uint8_t byte, uint8_t mask) const {
        return static_cast<uint8_t>(((byte & ~(mask & clear)) | (mask & set)) ^ (mask & flip));
    }
};

// The screen has one bit plane, so only the color's low bit counts. Rule
// codes other than AND, OR and XOR draw as replace: that covers RULE_OPAQUE,
// which only text treats differently, and any code the service does not know.
BitOp bit_op(int color, uint16_t rule) {
    bool on = color & 1;
    switch (rule) {
        case RULE_AND:
            return {static_cast<uint8_t>(on ? 0x00 : 0xFF), 0x00, 0x00};
        case RULE_OR:
            return {0x00, static_cast<uint8_t>(on ? 0xFF : 0x00), 0x00};
        case RULE_XOR:
            return {0x00, 0x00, static_cast<uint8_t>(on ? 0xFF : 0x00)};
        default:
            return {0xFF, static_cast<uint8_t>(on ? 0xFF : 0x00), 0x00};
    }
}

// Applies op to the pixels x1..x2 of a row where `pattern` has a bit set:
// partial bytes at the ends, whole bytes in between.
void masked_span(uint8_t* row, int x1, int x2, uint8_t pattern, BitOp op) {
    if (x1 > x2) std::swap(x1, x2);
    if (x1 < 0) x1 = 0;
    if (x2 > Screen::WIDTH - 1) x2 = Screen::WIDTH - 1;
    if (x1 > x2) return;
    int first = x1 >> 3, last = x2 >> 3;
    uint8_t left = static_cast<uint8_t>(0xFF >> (x1 & 7));
    uint8_t right = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
    if (first == last) {
        row[first] = op.apply(row[first], left & right & pattern);
        return;
    }
    row[first] = op.apply(row[first], left & pattern);
    for (int i = first + 1; i < last; ++i) row[i] = op.apply(row[i], pattern);
    row[last] = op.apply(row[last], right & pattern);
}

}  // namespace

bool Screen::pixel(int x, int y) const {
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return false;
    return (row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void Screen::set_pixel(int x, int y, bool on) { plot(x, y, on ? 1 : 0, RULE_REPLACE); }

void Screen::clear() { bits_.fill(0); }

void Screen::span(int x1, int x2, int y, int color, uint16_t rule) {
    if (y < 0 || y >= HEIGHT) return;
    masked_span(row(y), x1, x2, 0xFF, bit_op(color, rule));
}

void Screen::pattern_span(int x1, int x2, int y, uint8_t pattern, int color, uint16_t rule) {
    if (y < 0 || y >= HEIGHT || pattern == 0) return;
    masked_span(row(y), x1, x2, pattern, bit_op(color, rule));
}

void Screen::stamp(int x, int y, uint16_t bits, int color, uint16_t rule) {
    if (y < 0 || y >= HEIGHT || x <= -16 || x >= WIDTH) return;
    if (x < 0) {
        bits = static_cast<uint16_t>(bits << -x);
        x = 0;
    }
    if (x > WIDTH - 16) bits &= static_cast<uint16_t>(0xFFFF << (x - (WIDTH - 16)));
    if (bits == 0) return;
    // The 16 pixels cover up to three bytes; bit 23 is the first byte's bit 7.
    uint32_t spread = (static_cast<uint32_t>(bits) << 8) >> (x & 7);
    BitOp op = bit_op(color, rule);
    uint8_t* bytes = row(y) + (x >> 3);
    for (int k = 0; k < 3; ++k) {
        uint8_t mask = static_cast<uint8_t>(spread >> (16 - 8 * k));
        if (mask) bytes[k] = op.apply(bytes[k], mask);
    }
}

void Screen::plot(int x, int y, int color, uint16_t rule) {
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return;
    uint8_t& byte = row(y)[x >> 3];
    byte = bit_op(color, rule).apply(byte, static_cast<uint8_t>(0x80 >> (x & 7)));
}

std::string Screen::grid(int x1, int y1, int x2, int y2) const {
    std::string out;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) out += pixel(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

}  // namespace zm
