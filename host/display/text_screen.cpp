#include "host/display/text_screen.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "machine/fonts.h"

namespace zh {

namespace {

constexpr int CELL = 8;

// Eight pixels of a row, clear outside the screen.
uint8_t byte_at(const zm::Screen& screen, int b, int y) {
    if (b < 0 || y < 0 || b >= zm::Screen::STRIDE || y >= zm::Screen::HEIGHT) return 0;
    return screen.row(y)[b];
}

// A character as the terminal shows it: printable ASCII as itself, the upper
// half of Latin-1 by its code point, anything else as '?'.
char32_t shown_char(unsigned char byte) {
    if (byte >= 32 && byte < 127) return byte;
    if (byte >= 160) return byte;
    return U'?';
}

enum class Seen { no, normal, inverted };

// Whether character i of a text request is on the screen exactly as drawn:
// its whole cell, glyph dark on light (normal) or light on dark (inverted).
Seen seen_as_drawn(const zm::Screen& screen, const zm::Font& font, int x, int y, unsigned char ch) {
    if (x < 0 || y < 0 || x + font.width > zm::Screen::WIDTH ||
        y + font.height > zm::Screen::HEIGHT)
        return Seen::no;
    bool normal = true, inverted = true;
    for (int dy = 0; dy < font.height && (normal || inverted); ++dy) {
        for (int dx = 0; dx < font.width; ++dx) {
            const bool on = screen.pixel(x + dx, y + dy);
            const bool glyph = font.pixel(ch, dx, dy);
            if (on != glyph) normal = false;
            if (on == glyph) inverted = false;
        }
    }
    return normal ? Seen::normal : inverted ? Seen::inverted : Seen::no;
}

struct Placed {
    int col;  // grid column of character 0
    int row;
    std::vector<Seen> seen;  // per character
};

// The grid row holding most of the rows y .. y + height - 1 (the upper one
// of two that hold as many).
int row_of(int y, int height) {
    int best = 0, best_rows = -1;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        const int rows = std::min(y + height, (row + 1) * CELL) - std::max(y, row * CELL);
        if (rows > best_rows) {
            best = row;
            best_rows = rows;
        }
    }
    return best;
}

std::optional<Placed> check_text(const zm::Screen& screen, const zm::DrawnText& drawn) {
    const zm::Font* font = zm::font_by_code(drawn.font);
    if (!font || drawn.text.empty()) return std::nullopt;
    const int count = static_cast<int>(drawn.text.size());
    Placed placed;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const auto ch = static_cast<unsigned char>(drawn.text[static_cast<size_t>(i)]);
        Seen seen = seen_as_drawn(screen, *font, drawn.x + i * font->width, drawn.y, ch);
        // A blank character matches any blank area; only the other
        // characters show that the string is still there.
        if (seen != Seen::no && ch != ' ') any = true;
        placed.seen.push_back(seen);
    }
    if (!any) return std::nullopt;
    // Keep the string's pixel centre: x + count * width / 2 is the centre of
    // count cells of 8 pixels from column c when c * 8 + count * 4 equals it.
    // Twice that, rounded: c = floor((2x + count * (width - 8) + 8) / 16).
    const int twice = 2 * drawn.x + count * (font->width - CELL) + CELL;
    placed.col = twice >= 0 ? twice / (2 * CELL) : -((-twice + 2 * CELL - 1) / (2 * CELL));
    placed.row = row_of(drawn.y, font->height);
    return placed;
}

// The cells a placed string writes: characters that are seen and inside
// the grid, but for blanks on light, which the picture shows as well.
template <typename Visit>
void each_cell(const Placed& placed, const std::string& text, int col, Visit visit) {
    for (size_t i = 0; i < placed.seen.size(); ++i) {
        const int c = col + static_cast<int>(i);
        const auto ch = static_cast<unsigned char>(text[i]);
        const bool blank = ch == ' ' && placed.seen[i] == Seen::normal;
        if (placed.seen[i] == Seen::no || blank || c < 0 || c >= TEXT_COLS) continue;
        visit(c, ch, placed.seen[i] == Seen::inverted);
    }
}

// The lines that leave a cell through each edge. A stroke that crosses
// into the cell from its left (or upper) neighbour belongs to that
// neighbour, which shows it; a stroke thicker than MAX_LINE is the edge of a
// solid area. The cell leaves the pixels of both out. The count is the
// stroke's thickness in pixels.
constexpr int MAX_LINE = 4;

struct Arms {
    int up = 0, down = 0, left = 0, right = 0;
    bool any() const { return up || down || left || right; }
};

struct Cell {
    const zm::Screen& screen;
    int x0, y0;
    bool at(int dx, int dy) const { return screen.pixel(x0 + dx, y0 + dy); }

    // A stroke crossing an edge goes on at least two pixels past it, so a
    // line that ends on the first pixel of a cell is its neighbour's corner.
    bool up(int dx) const { return at(dx, -1) && at(dx, 0) && at(dx, 1); }
    bool down(int dx) const { return at(dx, 7) && at(dx, 8) && at(dx, 9); }
    bool left(int dy) const { return at(-1, dy) && at(0, dy) && at(1, dy); }
    bool right(int dy) const { return at(7, dy) && at(8, dy) && at(9, dy); }
};

// Thickness of the thickest line by `is` that starts in the cell (offsets
// 0..7), measured to its end also past the cell; the offsets of strokes
// that started before the cell or are too thick for a line go to `foreign`.
template <typename Is>
int own_strokes(Is is, uint8_t& foreign) {
    int thickness = 0;
    int i = 0;
    if (is(-1))
        for (; i < CELL && is(i); ++i) foreign |= static_cast<uint8_t>(1 << i);
    while (i < CELL) {
        if (!is(i)) {
            ++i;
            continue;
        }
        int run = 0;
        while (is(i + run)) ++run;
        if (run <= MAX_LINE)
            thickness = std::max(thickness, run);
        else
            for (int k = i; k < CELL; ++k) foreign |= static_cast<uint8_t>(1 << k);
        i += run;
    }
    return thickness;
}

char32_t box_char(const Arms& arms) {
    const bool up = arms.up > 0, down = arms.down > 0, left = arms.left > 0, right = arms.right > 0;
    const bool twice = std::max({arms.up, arms.down, arms.left, arms.right}) >= 2;
    // Indexed by up, down, left, right as bits 3..0.
    static constexpr char32_t SINGLE[16] = {U' ', U'─', U'─', U'─', U'│', U'┌', U'┐', U'┬',
                                            U'│', U'└', U'┘', U'┴', U'│', U'├', U'┤', U'┼'};
    static constexpr char32_t DOUBLE[16] = {U' ', U'═', U'═', U'═', U'║', U'╔', U'╗', U'╦',
                                            U'║', U'╚', U'╝', U'╩', U'║', U'╠', U'╣', U'╬'};
    const int index = (up << 3) | (down << 2) | (left << 1) | static_cast<int>(right);
    return twice ? DOUBLE[index] : SINGLE[index];
}

// Quadrant blocks by the dark quadrants: upper left, upper right, lower
// left, lower right as bits 0..3.
constexpr char32_t QUADRANTS[16] = {U' ', U'▘', U'▝', U'▀', U'▖', U'▌', U'▞', U'▛',
                                    U'▗', U'▚', U'▐', U'▜', U'▄', U'▙', U'▟', U'█'};

// The larger of the counts of whole rows and whole columns in the 4 x 4
// quadrant at (qx, qy) of the cell.
int solid_lines(const Cell& cell, int qx, int qy) {
    int rows = 0, cols = 0;
    for (int i = 0; i < 4; ++i) {
        bool row = true, col = true;
        for (int j = 0; j < 4; ++j) {
            row = row && cell.at(qx + j, qy + i);
            col = col && cell.at(qx + i, qy + j);
        }
        rows += row;
        cols += col;
    }
    return std::max(rows, cols);
}

// The picture split in two: lines and areas, and the half-tone (the window
// shadow), whose pixels touch others only at their corners. A shadow pixel
// next to a frame line touches it at one side.
struct Layers {
    zm::Screen strokes;
    zm::Screen half_tone;
};

// Fills the gaps of dotted lines (an edit field's frame), so that they show
// as lines: a clear pixel between two dark ones, in a row (or column) that
// goes on dark, clear, dark on one side at least.
void join_dotted(zm::Screen& strokes) {
    const zm::Screen dotted = strokes;
    auto on = [&](int x, int y) { return dotted.pixel(x, y); };
    auto gap = [&](int x, int y, int dx, int dy) {
        if (on(x, y) || !on(x - dx, y - dy) || !on(x + dx, y + dy)) return false;
        return (!on(x - 2 * dx, y - 2 * dy) && on(x - 3 * dx, y - 3 * dy)) ||
               (!on(x + 2 * dx, y + 2 * dy) && on(x + 3 * dx, y + 3 * dy));
    };
    for (int y = 0; y < zm::Screen::HEIGHT; ++y)
        for (int b = 0; b < zm::Screen::STRIDE; ++b) {
            // A gap has dark pixels beside it or above and below it.
            if (!byte_at(dotted, b - 1, y) && !byte_at(dotted, b, y) &&
                !byte_at(dotted, b + 1, y) && !byte_at(dotted, b, y - 1) &&
                !byte_at(dotted, b, y + 1))
                continue;
            for (int x = b * 8; x < b * 8 + 8; ++x)
                if (gap(x, y, 1, 0) || gap(x, y, 0, 1)) strokes.set_pixel(x, y, true);
        }
}

Layers split_half_tone(const zm::Screen& picture) {
    Layers layers{picture, {}};
    for (int y = 0; y < zm::Screen::HEIGHT; ++y)
        for (int x = 0; x < zm::Screen::WIDTH; ++x) {
            if (!byte_at(picture, x / 8, y)) {
                x |= 7;  // a clear byte: on to the next
                continue;
            }
            if (!picture.pixel(x, y)) continue;
            const int sides = picture.pixel(x - 1, y) + picture.pixel(x + 1, y) +
                              picture.pixel(x, y - 1) + picture.pixel(x, y + 1);
            const int corners = picture.pixel(x - 1, y - 1) + picture.pixel(x + 1, y - 1) +
                                picture.pixel(x - 1, y + 1) + picture.pixel(x + 1, y + 1);
            if (sides <= 1 && corners >= 2) {
                layers.strokes.set_pixel(x, y, false);
                layers.half_tone.set_pixel(x, y, true);
            }
        }
    join_dotted(layers.strokes);
    return layers;
}

// Whether the cell at (col, row) holds no pixel of either layer.
bool cell_empty(const Layers& layers, int col, int row) {
    for (int dy = 0; dy < CELL; ++dy)
        if (byte_at(layers.strokes, col, row * CELL + dy) ||
            byte_at(layers.half_tone, col, row * CELL + dy))
            return false;
    return true;
}

// Whether the area covers the 4 x 4 quadrant at (qx, qy) of the cell at
// least half each way: two of its rows and two of its columns hold two dark
// pixels or more. So an area's edge that ends inside a quadrant shows the
// same along its whole length, corners included.
bool quadrant_covered(const Cell& cell, int qx, int qy) {
    int rows = 0, cols = 0;
    for (int i = 0; i < 4; ++i) {
        int in_row = 0, in_col = 0;
        for (int j = 0; j < 4; ++j) {
            in_row += cell.at(qx + j, qy + i);
            in_col += cell.at(qx + i, qy + j);
        }
        rows += in_row >= 2;
        cols += in_col >= 2;
    }
    return rows >= 2 && cols >= 2;
}

int dark_pixels(const Cell& cell) {
    int count = 0;
    for (int dy = 0; dy < CELL; ++dy)
        for (int dx = 0; dx < CELL; ++dx) count += cell.at(dx, dy);
    return count;
}

// A solid area (a title bar, the focused button): some quadrant with three
// whole rows or columns. Fully dark cells are reverse video, and so is the
// lowest cell of an area that goes on from the cell above when at least half
// of it is dark (a title bar's lower part, which would otherwise be a row of
// half blocks under it); the area's other edges are quadrant blocks of the
// quadrants it covers. Nothing when the cell is no part of one.
std::optional<TextCell> solid_area_cell(const Cell& cell) {
    int mask = 0;
    bool solid = false;
    for (int q = 0; q < 4; ++q) {
        const int qx = (q & 1) * 4, qy = (q >> 1) * 4;
        if (solid_lines(cell, qx, qy) >= 3) solid = true;
        if (quadrant_covered(cell, qx, qy)) mask |= 1 << q;
    }
    if (!solid) return std::nullopt;
    bool from_above = true;
    for (int dx = 0; dx < CELL && from_above; ++dx) from_above = cell.at(dx, -1) && cell.at(dx, 0);
    if (mask == 15 || (from_above && 2 * dark_pixels(cell) >= CELL * CELL))
        return TextCell{U' ', true};
    return TextCell{QUADRANTS[mask], false};
}

// The strokes that leave the cell through its edges, and the rows and
// columns of the cell that strokes of its neighbours or the edges of solid
// areas take (bits 0..7).
struct CellLines {
    Arms arms;
    uint8_t foreign_cols = 0, foreign_rows = 0;
};

CellLines cell_lines(const Cell& cell) {
    CellLines lines;
    lines.arms.up = own_strokes([&](int dx) { return cell.up(dx); }, lines.foreign_cols);
    lines.arms.down = own_strokes([&](int dx) { return cell.down(dx); }, lines.foreign_cols);
    lines.arms.left = own_strokes([&](int dy) { return cell.left(dy); }, lines.foreign_rows);
    lines.arms.right = own_strokes([&](int dy) { return cell.right(dy); }, lines.foreign_rows);
    return lines;
}

// Any other drawing by its share of the cell, once the neighbours' strokes
// are taken out; else the half-tone; else blank.
TextCell share_cell(const Cell& cell, const Cell& shade, const CellLines& lines) {
    int rest = 0, shaded = 0;
    for (int dy = 0; dy < CELL; ++dy)
        for (int dx = 0; dx < CELL; ++dx) {
            if ((lines.foreign_cols >> dx & 1) || (lines.foreign_rows >> dy & 1)) continue;
            rest += cell.at(dx, dy);
            shaded += shade.at(dx, dy);
        }
    if (rest > 0) return {rest < 16 ? U'░' : rest < 40 ? U'▒' : U'▓', false};
    if (shaded > 0) return {U'░', false};
    return {};
}

// The cell read from the picture: blank, part of a solid area, a piece of a
// frame line, or by its share of dark pixels.
TextCell picture_cell(const Layers& layers, int col, int row) {
    if (cell_empty(layers, col, row)) return {};
    const Cell cell{layers.strokes, col * CELL, row * CELL};
    if (std::optional<TextCell> solid = solid_area_cell(cell)) return *solid;
    const CellLines lines = cell_lines(cell);
    if (lines.arms.any()) return {box_char(lines.arms), false};
    const Cell shade{layers.half_tone, col * CELL, row * CELL};
    return share_cell(cell, shade, lines);
}

// Whether more than half of the pixels of column x beside a run of
// character cells are dark: the run lies inside a dark area.
bool dark_beside(const zm::Screen& screen, int x, int y, int height) {
    int count = 0;
    for (int dy = 0; dy < height; ++dy) count += screen.pixel(x, y + dy);
    return 2 * count > height;
}

// Paints the cell of each character that is seen as drawn in its
// background, so that the glyphs do not show again as pictures in the
// neighbouring rows. A run of inverted characters inside a dark area (a
// title bar, a focused button) leaves the area dark; a run that is a dark
// block of its own (an edit field's cursor) is cleared, since its
// characters show it in reverse video and the block would show a second
// time beside them where the string's cells are not its pixels.
void take_out(zm::Screen& picture, const zm::Screen& screen, const zm::DrawnText& drawn,
              const Placed& placed) {
    const zm::Font* font = zm::font_by_code(drawn.font);
    const int count = static_cast<int>(placed.seen.size());
    auto x_of = [&](int i) { return drawn.x + i * font->width; };
    for (int i = 0; i < count;) {
        const Seen seen = placed.seen[static_cast<size_t>(i)];
        int end = i + 1;
        while (end < count && placed.seen[static_cast<size_t>(end)] == seen) ++end;
        const bool dark_area =
            seen == Seen::inverted && (dark_beside(screen, x_of(i) - 1, drawn.y, font->height) ||
                                       dark_beside(screen, x_of(end), drawn.y, font->height));
        if (seen != Seen::no)
            for (int dy = 0; dy < font->height; ++dy)
                for (int x = x_of(i); x < x_of(end); ++x)
                    picture.set_pixel(x, drawn.y + dy, dark_area);
        i = end;
    }
}

// A line keeps one thickness along its length, the one most of its cells
// show: a hot key's underline that touches a button's frame does not make
// that piece of the frame double.
void even_out_lines(TextScreen& out) {
    auto even = [&](auto cell_at, int length, int lines, char32_t single, char32_t twice) {
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < length;) {
                int end = i, doubled = 0;
                for (; end < length; ++end) {
                    const char32_t ch = cell_at(line, end).ch;
                    if (ch != single && ch != twice) break;
                    doubled += ch == twice;
                }
                const char32_t chosen = 2 * doubled > end - i ? twice : single;
                for (; i < end; ++i) cell_at(line, i).ch = chosen;
                ++i;  // the cell that ended the run is no piece of it
            }
    };
    even([&](int row, int col) -> TextCell& { return out.at(col, row); }, TEXT_COLS, TEXT_ROWS,
         U'─', U'═');
    even([&](int col, int row) -> TextCell& { return out.at(col, row); }, TEXT_ROWS, TEXT_COLS,
         U'│', U'║');
}

// A character cell that a later string drew again (the tail of a string
// redrawn from its middle, say) belongs to the later string only, so the
// two never show the same glyph twice.
void drop_drawn_again(std::span<const zm::DrawnText> texts,
                      std::vector<std::optional<Placed>>& placed) {
    std::set<std::tuple<int, int, uint16_t>> claimed;  // cell origin and font
    for (size_t n = texts.size(); n-- > 0;) {
        if (!placed[n]) continue;
        const zm::DrawnText& drawn = texts[n];
        const int width = zm::font_by_code(drawn.font)->width;
        bool any = false;
        for (size_t i = 0; i < placed[n]->seen.size(); ++i) {
            if (placed[n]->seen[i] == Seen::no) continue;
            const int x = drawn.x + static_cast<int>(i) * width;
            if (!claimed.insert({x, drawn.y, drawn.font}).second)
                placed[n]->seen[i] = Seen::no;
            else if (drawn.text[i] != ' ')
                any = true;
        }
        if (!any) placed[n].reset();
    }
}

// The strings still on the screen as drawn, each where it shows (none for
// one that does not), taken out of `picture` so that their glyphs are not
// read again as drawing.
std::vector<std::optional<Placed>> find_strings(const zm::Screen& screen,
                                                std::span<const zm::DrawnText> texts,
                                                zm::Screen& picture) {
    std::vector<std::optional<Placed>> placed;
    placed.reserve(texts.size());
    for (const zm::DrawnText& drawn : texts) {
        placed.push_back(check_text(screen, drawn));
        if (placed.back()) take_out(picture, screen, drawn, *placed.back());
    }
    return placed;
}

// A title bar spans its window's frame. The frame's vertical lines show in
// the cells that hold their first pixel column, which may be the cell
// beside the bar's end: where the bar's pixels run on into such a cell
// along their shared edge, and the line shows below it, the cell joins the
// bar, so that the bar and the frame take the same columns. Read from the
// bottom up, so that a bar two rows high joins in both.
void line_up_bars(const zm::Screen& strokes, TextScreen& out) {
    auto vertical = [](char32_t ch) { return ch == U'│' || ch == U'║'; };
    auto bar = [](const TextCell& cell) { return cell.reverse && cell.ch == U' '; };
    for (int row = TEXT_ROWS - 2; row >= 0; --row)
        for (int col = 0; col < TEXT_COLS; ++col) {
            TextCell& cell = out.at(col, row);
            const TextCell& below = out.at(col, row + 1);
            if (cell.reverse || !(vertical(below.ch) || bar(below))) continue;
            for (const int side : {-1, 1}) {
                const int beside = col + side;
                if (beside < 0 || beside >= TEXT_COLS || !bar(out.at(beside, row))) continue;
                const int x = side < 0 ? col * CELL : col * CELL + CELL - 1;  // the shared edge
                int dark = 0;
                for (int dy = 0; dy < CELL; ++dy) dark += strokes.pixel(x, row * CELL + dy);
                if (2 * dark >= CELL) {
                    cell = {U' ', true};
                    break;
                }
            }
        }
}

// Every cell read from the picture (strings taken out), its lines evened out
// and its title bars lined up with their frames.
TextScreen read_picture(const zm::Screen& picture) {
    const Layers layers = split_half_tone(picture);
    TextScreen out;
    for (int row = 0; row < TEXT_ROWS; ++row)
        for (int col = 0; col < TEXT_COLS; ++col) out.at(col, row) = picture_cell(layers, col, row);
    even_out_lines(out);
    line_up_bars(layers.strokes, out);
    return out;
}

// Writes each placed string's characters over the cells, oldest first. A
// string that would land on characters of an earlier one moves one cell
// right (or left) when that clears it, and otherwise loses the characters
// that collide.
void write_strings(std::span<const zm::DrawnText> texts,
                   const std::vector<std::optional<Placed>>& placed, TextScreen& out) {
    // Cells holding a character of a string, by the string that wrote it.
    std::array<int, TEXT_COLS * TEXT_ROWS> owner;
    owner.fill(-1);
    for (size_t n = 0; n < texts.size(); ++n) {
        if (!placed[n]) continue;
        const Placed& p = *placed[n];
        const std::string& text = texts[n].text;
        auto collisions = [&](int col) {
            int hits = 0;
            each_cell(p, text, col, [&](int c, unsigned char, bool) {
                if (owner[static_cast<size_t>(p.row * TEXT_COLS + c)] >= 0) ++hits;
            });
            return hits;
        };
        int col = p.col;
        if (collisions(col) > 0) {
            if (collisions(col + 1) == 0)
                col += 1;
            else if (collisions(col - 1) == 0)
                col -= 1;
        }
        each_cell(p, text, col, [&](int c, unsigned char ch, bool inverted) {
            int& who = owner[static_cast<size_t>(p.row * TEXT_COLS + c)];
            if (who >= 0) return;  // cut: an earlier string holds the cell
            out.at(c, p.row) = {shown_char(ch), inverted};
            who = static_cast<int>(n);
        });
    }
}

}  // namespace

TextScreen render_text_screen(const zm::Screen& screen, std::span<const zm::DrawnText> texts) {
    zm::Screen picture = screen;
    std::vector<std::optional<Placed>> placed = find_strings(screen, texts, picture);
    drop_drawn_again(texts, placed);
    TextScreen out = read_picture(picture);
    write_strings(texts, placed, out);
    return out;
}

std::string text_screen_file(const TextScreen& text) {
    auto layer = [&](auto cell_text) {
        std::string out;
        for (int row = 0; row < TEXT_ROWS; ++row) {
            std::string line;
            size_t kept = 0;  // length up to the last non-blank cell
            for (int col = 0; col < TEXT_COLS; ++col) {
                const TextCell& cell = text.at(col, row);
                const std::string piece = cell_text(cell);
                line += piece;
                if (piece != " ") kept = line.size();
            }
            line.resize(kept);
            out += line + "\n";
        }
        return out;
    };
    return layer([](const TextCell& c) { return utf8(c.ch); }) + "-- reverse video --\n" +
           layer([](const TextCell& c) { return std::string(c.reverse ? "#" : " "); });
}

}  // namespace zh
