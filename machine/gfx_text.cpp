// Text of the graphics service (service 0Fh) in the current font, rule and
// color. One pass over the cells gathers every glyph row of the text at
// once, each row in a register of its own, and every few cells the
// complete bytes of the registers are combined straight into the screen.
#include <algorithm>
#include <cstring>

#include "machine/fonts.h"
#include "machine/gfx_service.h"
#include "machine/raster.h"

namespace zm {

namespace {

// What a text does to the screen. A transparent rule in one color comes
// down to setting, clearing or flipping the glyph pixels (or to nothing);
// opaque text replaces its cells whole.
enum class TextOp { SET, CLEAR, FLIP, CELLS };

// The text's rows: the screen's own, or a copy with room around it.
struct TextRows {
    uint8_t* first;  // byte 0 of the text's top row; rows are STRIDE apart
    TextOp op;
    uint64_t invert;  // flips opaque text's cells when it is drawn in color 0
};

// Combines eight bytes of each of N rows from byte `at` with the rows'
// pending bits, shifted left by `shift` to put the pixel of that byte's
// bit 7 in the top bit, where `mask` (in memory order) has a bit set.
template <int N>
void combine_bytes(const TextRows& rows, long at, const uint64_t* pending, int shift,
                   uint64_t mask) {
    // A local copy: the stores could otherwise change rows.first.
    uint8_t* const first = rows.first + at;
    auto each = [&](auto combine) {
#pragma GCC unroll 16
        for (int k = 0; k < N; ++k) {
            uint8_t* bytes = first + k * Screen::STRIDE;
            uint64_t screen;
            std::memcpy(&screen, bytes, sizeof screen);
            screen = combine(screen, memory_order(pending[k] << shift));
            std::memcpy(bytes, &screen, sizeof screen);
        }
    };
    switch (rows.op) {
        case TextOp::SET:
            return each([&](uint64_t screen, uint64_t bits) { return screen | (bits & mask); });
        case TextOp::CLEAR:
            return each([&](uint64_t screen, uint64_t bits) { return screen & ~(bits & mask); });
        case TextOp::FLIP:
            return each([&](uint64_t screen, uint64_t bits) { return screen ^ (bits & mask); });
        case TextOp::CELLS: {
            const uint64_t invert = rows.invert;
            return each([&](uint64_t screen, uint64_t bits) {
                return (screen & ~mask) | ((bits ^ invert) & mask);
            });
        }
    }
}

// Draws the cells (`chars`, W pixels wide and H rows high, the first at
// pixel start_x, which is at least -W) into the rows. The cells' glyph rows
// enter the registers from the right, BLOCK cells at a time, as many as
// keep a register from overflowing; then the pixels of the complete bytes
// that lie on the screen are combined, and the incomplete last byte stays
// for the next time.
template <int W, int H>
void draw_cells(const TextRows& rows, const uint64_t* glyphs, const uint8_t* chars, int cells,
                long start_x) {
    constexpr int BLOCK = (64 - 7) / W;
    uint64_t pending[H] = {};
    long byte = start_x >> 3;                     // where the registers' first bit lies
    int waiting = static_cast<int>(start_x & 7);  // bits from that byte on
    long from = start_x;                          // the first pixel not yet combined
    auto combine = [&](bool last) {
        const long end = byte * 8 + (last ? waiting : waiting & ~7);
        const long left = std::max<long>(from, 0) - byte * 8;
        const long right = std::min<long>(end, Screen::WIDTH) - byte * 8;
        if (left < right)
            combine_bytes<H>(rows, byte, pending, 64 - waiting,
                             memory_order((~uint64_t{0} >> left) & (~uint64_t{0} << (64 - right))));
        from = end;
        byte += waiting >> 3;
        waiting &= 7;
    };
    auto take = [&](uint8_t ch) {
        const uint64_t* glyph = glyphs + ch * H;
#pragma GCC unroll 16
        for (int k = 0; k < H; ++k) pending[k] = pending[k] << W | glyph[k];
    };
    int i = 0;
    for (; cells - i >= BLOCK; i += BLOCK) {
#pragma GCC unroll 8
        for (int j = 0; j < BLOCK; ++j) take(chars[i + j]);
        waiting += BLOCK * W;
        combine(false);
    }
    waiting += (cells - i) * W;
    for (; i < cells; ++i) take(chars[i]);
    if (waiting) combine(true);
}

// The fonts' glyph rows as 64-bit words, made once on first use: a cell's
// row then enters its register with a shift and an or from memory.
template <int H>
struct WideGlyphs {
    uint64_t rows[256 * H];
    explicit WideGlyphs(const Font& font) { std::copy_n(font.rows, 256 * H, rows); }
};

void draw_cells_of(const Font& font, const TextRows& rows, const uint8_t* chars, int cells,
                   long start_x) {
    if (&font == &FONT_10X11) {
        static const WideGlyphs<11> large(FONT_10X11);
        draw_cells<10, 11>(rows, large.rows, chars, cells, start_x);
    } else {
        static const WideGlyphs<8> small(FONT_8X8);
        draw_cells<8, 8>(rows, small.rows, chars, cells, start_x);
    }
}

}  // namespace

void GfxService::draw_text(int x, int y, std::span<const uint8_t> text) {
    const Font* font = font_by_code(settings_.font);
    if (!font || y >= Screen::HEIGHT || y + font->height <= 0 || x >= Screen::WIDTH) return;
    const int width = font->width, height = font->height;
    // The characters before the zero, the end of the buffer or the right
    // edge; those wholly left of the screen are skipped.
    const long fit = (Screen::WIDTH - 1L - x) / width + 1;
    long count = std::min<long>(static_cast<long>(text.size()), fit);
    if (count == 0) return;
    if (const void* zero = std::memchr(text.data(), 0, static_cast<size_t>(count)))
        count = static_cast<const uint8_t*>(zero) - text.data();
    const long first_cell = x + width > 0 ? 0 : (-x - width) / width + 1;
    if (first_cell >= count) return;
    const int cells = static_cast<int>(count - first_cell);
    const long start_x = x + first_cell * width;
    const uint8_t* chars = text.data() + first_cell;

    const bool dark = settings_.color & 1;
    TextOp op = TextOp::CELLS;
    if (settings_.rule != RULE_OPAQUE) {
        switch (RasterOp::of(settings_.rule).kind) {
            case RasterOp::AND:
                if (dark) return;
                op = TextOp::CLEAR;
                break;
            case RasterOp::OR:
                if (!dark) return;
                op = TextOp::SET;
                break;
            case RasterOp::XOR:
                if (!dark) return;
                op = TextOp::FLIP;
                break;
            default:
                op = dark ? TextOp::SET : TextOp::CLEAR;
                break;
        }
    }
    const uint64_t invert = dark ? 0 : ~uint64_t{0};

    // Combining reads and writes back up to two bytes before a row and
    // seven after it, outside the mask. Inside the screen those are the
    // rows' neighbours, left as they are;
    // a text on the screen's top or bottom row is drawn into a copy of its
    // rows with room around them, and the rows on the screen copied back.
    if (y > 0 && y + height < Screen::HEIGHT) {
        draw_cells_of(*font, TextRows{screen_.row(y), op, invert}, chars, cells, start_x);
        return;
    }
    constexpr int ROOM = 8, MOST_ROWS = 11;
    alignas(8) uint8_t copy[ROOM + MOST_ROWS * Screen::STRIDE + ROOM] = {};
    uint8_t* rows = copy + ROOM;
    const int top = std::max(0, y), bottom = std::min(y + height, Screen::HEIGHT);
    const size_t visible = static_cast<size_t>(bottom - top) * Screen::STRIDE;
    std::memcpy(rows + (top - y) * Screen::STRIDE, screen_.row(top), visible);
    draw_cells_of(*font, TextRows{rows, op, invert}, chars, cells, start_x);
    std::memcpy(screen_.row(top), rows + (top - y) * Screen::STRIDE, visible);
}

}  // namespace zm
