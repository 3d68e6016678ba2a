// Text of the graphics service (service 0Fh) in the current font, rule and
// color. The cells' glyph rows are gathered into rows of bits lined up with
// the screen's bytes, which are then combined like any other row
// (raster.h).
#include <algorithm>
#include <utility>

#include "machine/fonts.h"
#include "machine/gfx_service.h"
#include "machine/raster.h"

namespace zm {

namespace {

// Writes rows r.. r + ROWS - 1 of the cells' glyphs (`width` pixels each,
// from bit 15) to lines[0..ROWS - 1], after `lead` zero bits: each row's
// bits enter a register from the right, and whenever 32 are waiting they
// are stored at once. The rows share the positions, so they are gathered
// together, each in its own register. The last store writes four bytes,
// some past the last cell.
template <int ROWS, int FIXED_WIDTH = 0>
void gather_rows(const uint16_t* const* glyphs, int cells, int r, long lead, uint8_t* const* lines,
                 long offset, int width = FIXED_WIDTH) {
    if constexpr (FIXED_WIDTH != 0) width = FIXED_WIDTH;
    uint64_t pending[ROWS] = {};
    int waiting = static_cast<int>(lead);
    for (int i = 0; i < cells; ++i) {
        const uint16_t* glyph = glyphs[i] + r;
#pragma GCC unroll 4
        for (int k = 0; k < ROWS; ++k) pending[k] = pending[k] << width | glyph[k] >> (16 - width);
        waiting += width;
        if (waiting >= 32) {
            waiting -= 32;
#pragma GCC unroll 4
            for (int k = 0; k < ROWS; ++k)
                store_pixels32(lines[k] + offset, static_cast<uint32_t>(pending[k] >> waiting));
            offset += 4;
        }
    }
#pragma GCC unroll 4
    for (int k = 0; k < ROWS; ++k)
        store_pixels32(lines[k] + offset, static_cast<uint32_t>(pending[k] << (32 - waiting)));
}

// gather_rows with the fonts' widths as fixed shifts.
template <int ROWS>
void gather_rows_of(int width, const uint16_t* const* glyphs, int cells, int r, long lead,
                    uint8_t* const* lines, long offset) {
    switch (width) {
        case 10:
            return gather_rows<ROWS, 10>(glyphs, cells, r, lead, lines, offset);
        case 8:
            return gather_rows<ROWS, 8>(glyphs, cells, r, lead, lines, offset);
        default:
            return gather_rows<ROWS>(glyphs, cells, r, lead, lines, offset, width);
    }
}

}  // namespace

void GfxService::draw_text(int x, int y, std::span<const uint8_t> text) {
    const Font* font = font_by_code(settings_.font);
    if (!font || y >= Screen::HEIGHT || y + font->height <= 0 || x >= Screen::WIDTH) return;
    const int width = font->width;
    // The characters before the zero, the end of the buffer or the right
    // edge; those wholly left of the screen are skipped.
    long count = 0;
    while (count < static_cast<long>(text.size()) && text[count] &&
           x + count * width < Screen::WIDTH)
        ++count;
    const long first_cell = x + width > 0 ? 0 : (-x - width) / width + 1;
    if (first_cell >= count) return;
    const int cells_first = static_cast<int>(std::max<long>(x, 0));
    const int cells_last =
        static_cast<int>(std::min<long>(x + count * width - 1, Screen::WIDTH - 1));

    const bool opaque = settings_.rule == RULE_OPAQUE;
    const uint8_t source = color_bits(settings_.color);
    const RasterOp op = RasterOp::of(opaque ? uint16_t{RULE_REPLACE} : settings_.rule);
    const RowSpan span(cells_first, cells_last);
    // The visible cells' glyphs, and rows of their bits lined up with the
    // screen's bytes: the first cell may start up to two bytes before the
    // screen, the last may end up to two bytes after it, and the last store
    // reaches four bytes on. Each row rewrites the same bytes; the rest stay
    // zero. Rows are gathered GROUP at a time.
    constexpr int MARGIN = 2, MOST_CELLS = Screen::WIDTH / 8 + 2, GROUP = 4;
    const uint16_t* glyphs[MOST_CELLS];
    const int cells = static_cast<int>(count - first_cell);
    for (int i = 0; i < cells; ++i) glyphs[i] = font->rows + text[first_cell + i] * font->height;
    uint8_t lines[GROUP][MARGIN + Screen::STRIDE + MARGIN + 4] = {};
    uint8_t* const line_of[GROUP] = {lines[0], lines[1], lines[2], lines[3]};
    const long start_x = x + first_cell * width;
    const long start_byte = MARGIN + (start_x >> 3);

    const int first_row = std::max(0, -y), end_row = std::min(font->height, Screen::HEIGHT - y);
    for (int r = first_row; r < end_row; r += GROUP) {
        const int rows = std::min(GROUP, end_row - r);
        switch (rows) {
            case 4:
                gather_rows_of<4>(width, glyphs, cells, r, start_x & 7, line_of, start_byte);
                break;
            case 3:
                gather_rows_of<3>(width, glyphs, cells, r, start_x & 7, line_of, start_byte);
                break;
            case 2:
                gather_rows_of<2>(width, glyphs, cells, r, start_x & 7, line_of, start_byte);
                break;
            default:
                gather_rows_of<1>(width, glyphs, cells, r, start_x & 7, line_of, start_byte);
                break;
        }
        const int top = y + r;
        if (opaque) {
            // The whole cell: glyph pixels in the color, the rest in the other.
            span.combine_rows(screen_, top, top + rows - 1, op, [&](int row_y) {
                return std::pair{SolidBits{0xFF}, RowBits{lines[row_y - top] + MARGIN,
                                                          static_cast<uint8_t>(~source)}};
            });
        } else {
            span.combine_rows(screen_, top, top + rows - 1, op, [&](int row_y) {
                return std::pair{RowBits{lines[row_y - top] + MARGIN}, SolidBits{source}};
            });
        }
    }
}

}  // namespace zm
