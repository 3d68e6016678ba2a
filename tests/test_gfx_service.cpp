// The graphics service and the framebuffer, driven through their registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine/far_memory.h"
#include "machine/fonts.h"
#include "machine/gfx_service.h"
#include "machine/screen.h"
#include "support/harness.h"
#include "support/pixel_reference.h"
#include "support/screen_noise.h"

namespace {

using zm::Screen;

// Drives the service with register records over a real framebuffer and checks the pixels,
// settings, image buffers and returned registers. The helpers all go through call, and drawing
// uses the pen, color, rule, style, pattern and font left by earlier calls, so setters must run
// before the shapes they affect. Expected results come from hand-drawn grids, from the fonts' own
// glyph rows, or from a pixel-by-pixel reference that is given the same requests. Each test starts
// with a fresh service, address map and blank screen, and TearDown checks the memory on both sides
// of the framebuffer.
class GfxServiceTest : public ::testing::Test {
protected:
    // The framebuffer between two guards: no test may write outside it.
    struct Guarded {
        // The order of these three members matters: later members lie at higher addresses, so the
        // arrays sit directly below and above the screen and take a write that runs off either
        // end.
        std::array<uint8_t, 64> before{};
        Screen screen;
        std::array<uint8_t, 64> after{};
    } guarded;
    // Members are initialized in declaration order, so guarded must come before this reference,
    // and both screen and memory must come before gfx, which is built from them.
    Screen& screen = guarded.screen;
    zm::FarMemory memory;
    zm::GfxService gfx{screen, memory};

    void TearDown() override {
        EXPECT_EQ(guarded.before, (std::array<uint8_t, 64>{}));
        EXPECT_EQ(guarded.after, (std::array<uint8_t, 64>{}));
    }

    // Sends one request and returns the registers as the service left them; the segment registers
    // are dropped. Coordinates come in as int and are cut to 16 bits, so -3 travels as 0xFFFD. The
    // address goes in ES:DI, and BP is handed over separately because Regs does not carry it here.
    Regs call(uint16_t ax, int cx = 0, int dx = 0, FarAddr es_di = {0, 0}, int si = 0, int bp = 0) {
        Regs regs{ax,
                  0,
                  static_cast<uint16_t>(cx),
                  static_cast<uint16_t>(dx),
                  static_cast<uint16_t>(si),
                  es_di.off,
                  0,
                  0};
        SRegs segs{es_di.seg, 0, 0, 0};
        gfx.handle(regs, segs, static_cast<uint16_t>(bp));
        return regs;
    }
    // The value shares AX with the service number, so color(1) sends 0x0901. It must fit in the
    // low byte, or it would change which service is called; the same holds for rule and for the
    // mode in rect.
    void color(int c) { call(static_cast<uint16_t>(0x0900 | c)); }
    void rule(int r) { call(static_cast<uint16_t>(0x0A00 | r)); }
    void style(uint16_t s) { call(0x0B00, s); }
    // The mapping is exactly as long as the service needs: with 7 bytes the request is refused and
    // the old pattern stays.
    void pattern(const std::array<uint8_t, 8>& bytes) {
        call(0x0100, 0, 0, memory.map(bytes.data(), 8));
    }
    // Service 06h takes only the end point and draws from the pen, so the pen move has to come
    // first. The pen stays at the start afterwards.
    void line(int x1, int y1, int x2, int y2) {
        call(0x0800, x1, y1);
        call(0x0600, x2, y2);
    }
    // Mode 0 draws an outline, 1 a solid fill and 2 a pattern fill. The pen holds the first
    // corner, and the corners may come in either order.
    void rect(int x1, int y1, int x2, int y2, int mode) {
        call(0x0800, x1, y1);
        call(static_cast<uint16_t>(0x0500 | mode), x2, y2);
    }
    // The extra byte maps the terminating zero along with the text.
    void text(int x, int y, const std::string& s) {
        call(0x0F00, x, y, memory.map(s.c_str(), s.size() + 1));
    }
    // Service 10h answers the font's address in DX:AX, and 11h takes it back in ES:DI, hence the
    // segment from DX and the offset from AX.
    void select_font(uint16_t code) {
        Regs answer = call(0x1000, code);
        call(0x1100, 0, 0, FarAddr{answer.dx, answer.ax});
    }
    // Both corners are inclusive, and each row ends in a newline, the same layout that glyph_grid
    // and blank produce, so the strings can be compared directly.
    std::string grid(int x1, int y1, int x2, int y2) const { return screen.grid(x1, y1, x2, y2); }

    int pixels_on() const {
        int n = 0;
        for (uint8_t byte : screen.bits()) n += std::popcount(byte);
        return n;
    }

    void noise() { zt::fill_with_noise(screen, 2024); }
};

// What a glyph string should look like, built from the font's own rows.
std::string glyph_grid(const zm::Font& font, const std::string& s) {
    std::string out;
    for (int y = 0; y < font.height; ++y) {
        // Taking the character as unsigned keeps codes above 127 positive: \xE9 reaches the font
        // as 233, not as a negative index. Each pixel row runs across the whole string before the
        // next row starts.
        for (unsigned char ch : s)
            for (int x = 0; x < font.width; ++x) out += font.pixel(ch, x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

std::string blank(int width, int height) {
    std::string row(static_cast<size_t>(width), '.');
    std::string out;
    for (int y = 0; y < height; ++y) out += row + '\n';
    return out;
}

int hashes_in(const std::string& grid) {
    return static_cast<int>(std::count(grid.begin(), grid.end(), '#'));
}

TEST_F(GfxServiceTest, RulesCombineColorWithScreen) {
    struct Case {
        int rule, color;
        const char* after;  // the pixels "#." after drawing over both
    };
    // The two pixels cover both screen states, on and off. Rule 0 stores the color, 1 ANDs, 2 ORs
    // and 3 XORs it: with color 1, rule 3 turns "#." into ".#". For lines, rules 8 and 5 give the
    // same results as rule 0.
    const Case cases[] = {
        {0, 1, "##"}, {0, 0, ".."}, {1, 1, "#."}, {1, 0, ".."}, {2, 1, "##"}, {2, 0, "#."},
        {3, 1, ".#"}, {3, 0, "#."}, {8, 1, "##"}, {8, 0, ".."}, {5, 1, "##"}, {5, 0, ".."},
    };
    for (const Case& c : cases) {
        // The line of the previous case changed both pixels, so "#." has to be set up again each
        // time.
        screen.clear();
        screen.set_pixel(10, 3, true);
        color(c.color);
        rule(c.rule);
        line(10, 3, 11, 3);
        EXPECT_EQ(grid(10, 3, 11, 3), std::string(c.after) + "\n")
            << "rule " << c.rule << " color " << c.color;
    }
}

TEST_F(GfxServiceTest, SpansMatchPixelByPixelDrawing) {
    // The spans cover the byte boundaries: 3..5 lies inside one byte, 6..9 crosses into the next,
    // 8..15 is one whole byte, -20..7 and 630..700 are cut at the edges, 17..17 is one pixel, and
    // 40..2 runs from right to left.
    const std::array<std::array<int, 2>, 9> spans{
        {{3, 5}, {6, 9}, {8, 15}, {5, 100}, {0, 639}, {-20, 7}, {630, 700}, {17, 17}, {40, 2}}};
    zt::PixelReference reference;
    for (auto [x1, x2] : spans)
        for (int r : {0, 1, 2, 3, 8})
            for (int c : {0, 1}) {
                noise();
                // The copy must follow noise(), so both drawings start from the same pixels; rules
                // 1, 2 and 3 depend on what is already there.
                reference.screen = screen;
                reference.color = c;
                reference.rule = static_cast<uint16_t>(r);
                color(c);
                rule(r);
                line(x1, 5, x2, 5);
                reference.line(x1, 5, x2, 5);
                EXPECT_EQ(screen.bits(), reference.screen.bits())
                    << x1 << ".." << x2 << " rule " << r << " color " << c;
            }
}

TEST_F(GfxServiceTest, RectangleFillModes) {
    // No color or rule is set here, so the expected picture also rests on the service's initial
    // settings lighting pixels.
    rect(1, 1, 6, 4, 0);
    rect(13, 4, 9, 1, 1);  // corners given the other way round
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        ...............
        .######..#####.
        .#....#..#####.
        .#....#..#####.
        .######..#####.
        ...............
    )"),
                                grid(0, 0, 14, 5)));
}

TEST_F(GfxServiceTest, PatternFillIsAnchoredToTheScreen) {
    const std::array<uint8_t, 8> bytes{0x81, 0x42, 0xF0, 0x0F, 0x00, 0xFF, 0x3C, 0xA5};
    pattern(bytes);
    noise();
    Screen before = screen;
    // XOR makes the pattern visible over noise: a set pattern bit flips the pixel and a clear one
    // leaves it, which is the comparison made below.
    rule(3);
    rect(5, 3, 37, 14, 2);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 48; ++x) {
            bool inside = x >= 5 && x <= 37 && y >= 3 && y <= 14;
            // Row and bit are picked by absolute screen position, not by distance from the corner
            // at 5,3, and the top bit is leftmost. At y = 3 the byte is 0x0F: x = 13 shifts by 2
            // and finds a 1, so it flips; x = 10 shifts by 5 and finds a 0.
            bool flip = inside && ((bytes[y & 7] >> (7 - (x & 7))) & 1);
            ASSERT_EQ(screen.pixel(x, y), before.pixel(x, y) != flip) << x << "," << y;
        }
}

TEST_F(GfxServiceTest, LineStyleCountsFromEachLineStart) {
    style(0xFF00);
    line(0, 0, 19, 0);
    // The style is 16 pixels long and read from its top bit. Here x = 19 to 12 are on, 11 to 4 off
    // and 3 to 0 on again, the mirror image of the row above.
    line(19, 1, 0, 1);  // from the right: the pattern starts at x = 19
    style(0xAAAA);
    // The style advances once per step, not per column or row separately, so 0xAAAA lights steps
    // 0, 2 and 4: pixels 0,2 then 2,4 then 4,6.
    line(0, 2, 5, 7);    // diagonal
    line(19, 2, 19, 7);  // vertical
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        ########........####
        ####........########
        #..................#
        ....................
        ..#................#
        ....................
        ....#..............#
        ....................
    )"),
                                grid(0, 0, 19, 7)));
}

TEST_F(GfxServiceTest, OutlineRestartsTheStyleOnEachEdge) {
    style(0xAAAA);
    // The side edges cover only rows 1 and 2, between the horizontal edges, and their style starts
    // at row 1. That is why both sides are on in row 1 and off in row 2; counted from the corner
    // it would be the reverse.
    rect(0, 0, 5, 3, 0);
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        #.#.#.
        #....#
        ......
        #.#.#.
    )"),
                                grid(0, 0, 5, 3)));
}

TEST_F(GfxServiceTest, XorOutlineDrawsEveryPixelOnce) {
    // With XOR a pixel drawn twice goes dark again, so shared corners, or the two coinciding edges
    // of a one-pixel-wide or one-pixel-high rectangle, would show up as gaps.
    rule(3);
    rect(0, 0, 4, 3, 0);
    rect(6, 0, 6, 3, 0);   // one column
    rect(8, 1, 11, 1, 0);  // one row
    rect(13, 2, 13, 2, 0);
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        #####.#.......
        #...#.#.####..
        #...#.#......#
        #####.#.......
    )"),
                                grid(0, 0, 13, 3)));
}

TEST_F(GfxServiceTest, TextDrawsGlyphsOfTheSelectedFont) {
    for (const zm::Font* font : {&zm::FONT_10X11, &zm::FONT_8X8}) {
        screen.clear();
        select_font(font->code);
        text(3, 2, "Ag");
        const std::string expected = glyph_grid(*font, "Ag");
        // Two cells starting at x = 3 end at 3 + 2 * width - 1, so the 10-wide font covers x 3 to
        // 22 and, at 11 rows, y 2 to 12.
        EXPECT_TRUE(zt::grids_equal(expected, grid(3, 2, 2 + 2 * font->width, 1 + font->height)))
            << "font " << std::hex << font->code;
        EXPECT_EQ(pixels_on(), hashes_in(expected)) << "pixels outside the cells";
    }
}

// The glyph tables come from the console fonts at build time: every
// printable character must be there, distinct, inside its cell, and the
// large font must keep descenders and a spacing column on each side.
TEST_F(GfxServiceTest, FontsHoldLegibleGlyphs) {
    for (const zm::Font* font : {&zm::FONT_10X11, &zm::FONT_8X8}) {
        std::vector<std::string> seen;
        // Space, code 32, is left out because it has no pixels; it is checked on its own below.
        for (int ch = 33; ch <= 126; ++ch) {
            std::string g = glyph_grid(*font, std::string(1, static_cast<char>(ch)));
            EXPECT_GT(hashes_in(g), 0) << "char " << ch;
            EXPECT_EQ(std::find(seen.begin(), seen.end(), g), seen.end())
                << "char " << ch << " repeats";
            seen.push_back(g);
        }
        EXPECT_EQ(hashes_in(glyph_grid(*font, " ")), 0);
        EXPECT_EQ(hashes_in(glyph_grid(*font, "\x01")), 0) << "control codes are blank";
        EXPECT_NE(glyph_grid(*font, "\xE9"), glyph_grid(*font, "e")) << "Latin-1 e acute";
        EXPECT_GT(hashes_in(glyph_grid(*font, "\xE9")), hashes_in(glyph_grid(*font, "e")));
    }
    const zm::Font& large = zm::FONT_10X11;
    for (int ch = 32; ch <= 126; ++ch)
        for (int y = 0; y < large.height; ++y) {
            EXPECT_FALSE(large.pixel(static_cast<unsigned char>(ch), 0, y)) << "char " << ch;
            EXPECT_FALSE(large.pixel(static_cast<unsigned char>(ch), 9, y)) << "char " << ch;
        }
    for (char ch : std::string("gjpqy")) {
        std::string g = glyph_grid(large, std::string(1, ch));
        // A row of the large font is 10 pixels plus a newline, 11 bytes, so skipping 10 * 11
        // leaves just the last of its 11 rows. A letter with a descender must have a pixel there.
        EXPECT_NE(g.substr(10 * 11), blank(10, 1)) << ch << " lost its descender";
    }
    EXPECT_EQ(zm::font_by_code(0x0A0B), &zm::FONT_10X11);
    EXPECT_EQ(zm::font_by_code(0x0808), &zm::FONT_8X8);
    EXPECT_EQ(zm::font_by_code(0x0A0C), nullptr);
}

TEST_F(GfxServiceTest, TransparentTextChangesOnlyGlyphPixels) {
    noise();
    Screen before = screen;
    // Color 0 under the initial rule turns glyph pixels off and leaves the rest of the cell alone,
    // so a pixel stays on only if it was on before and lies outside the strokes.
    color(0);
    text(5, 5, "W");
    const zm::Font& font = zm::FONT_10X11;
    for (int y = 0; y < font.height; ++y)
        for (int x = 0; x < font.width; ++x)
            EXPECT_EQ(screen.pixel(5 + x, 5 + y),
                      before.pixel(5 + x, 5 + y) && !font.pixel('W', x, y));
}

TEST_F(GfxServiceTest, OpaqueTextReplacesTheWholeCell) {
    const zm::Font& font = zm::FONT_10X11;
    text(21, 7, "WM");
    // Under rule 8 the background is drawn too, so the "i" wipes out the wider "W" beneath it,
    // while the "M" in the next cell must survive.
    rule(8);
    text(21, 7, "i");
    EXPECT_TRUE(zt::grids_equal(glyph_grid(font, "iM"), grid(21, 7, 40, 17)));

    color(0);  // the cell's background now takes color 1
    text(21, 7, "W");
    for (int y = 6; y <= 18; ++y)
        for (int x = 20; x <= 41; ++x) {
            bool in_row = y >= 7 && y <= 17;
            // The first cell is now inverted, but the second still holds the "M" drawn earlier in
            // color 1. The loops go one pixel beyond the cells on every side, where all must stay
            // off.
            bool expected = in_row && x >= 21 && x <= 30   ? !font.pixel('W', x - 21, y - 7)
                            : in_row && x >= 31 && x <= 40 ? font.pixel('M', x - 31, y - 7)
                                                           : false;
            EXPECT_EQ(screen.pixel(x, y), expected) << x << "," << y;
        }
}

TEST_F(GfxServiceTest, TextIsClippedAtEveryEdge) {
    const zm::Font& font = zm::FONT_8X8;
    select_font(font.code);
    const std::string full = glyph_grid(font, "AB");
    // A row of `full` is two 8-pixel cells plus a newline, so pixel x,y sits at y * 17 + x. All
    // four bounds are inclusive.
    auto part = [&](int x0, int y0, int x1, int y1) {  // a piece of `full`, 17 bytes a row
        std::string out;
        for (int y = y0; y <= y1; ++y)
            out += full.substr(static_cast<size_t>(y * 17 + x0), x1 - x0 + 1) + '\n';
        return out;
    };
    text(-5, -3, "AB");
    // Starting at -5,-3 cuts off 5 columns and 3 rows, so glyph columns 5 to 15 and rows 3 to 7
    // land at the screen's top left corner.
    EXPECT_TRUE(zt::grids_equal(part(5, 3, 15, 7), grid(0, 0, 10, 4)));
    text(634, 195, "AB");
    EXPECT_TRUE(zt::grids_equal(part(0, 0, 5, 4), grid(634, 195, 639, 199)));
    EXPECT_EQ(pixels_on(), hashes_in(part(5, 3, 15, 7)) + hashes_in(part(0, 0, 5, 4)))
        << "nothing wrapped";
}

TEST_F(GfxServiceTest, TextStopsAtTheEndOfItsBuffer) {
    const char unterminated[3] = {'A', 'B', 'C'};
    std::array<char, 5> padded{'A', 'B', 'C', 'D', 0};
    // There is no zero to stop at, so the length of the mapping is the only thing that ends this
    // text after three characters.
    call(0x0F00, 0, 0, memory.map(unterminated, sizeof unterminated));
    call(0x0F00, 0, 20, memory.map(padded.data(), 3));  // the mapping ends before D
    EXPECT_TRUE(zt::grids_equal(glyph_grid(zm::FONT_10X11, "ABC"), grid(0, 0, 29, 10)));
    EXPECT_EQ(grid(0, 0, 39, 10), grid(0, 20, 39, 30));
    // The fourth character would fill columns 30 to 39; blank cells there show that reading ended
    // with the mapping.
    EXPECT_EQ(grid(30, 0, 39, 10), blank(10, 11));
}

TEST_F(GfxServiceTest, GetThenPutRestoresTheRectangle) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {13, 7, 61, 29},       // unaligned on both sides
        {16, 0, 23, 0},        // one aligned byte
        {61, 29, 13, 7},       // corners the other way round
        {600, 180, 639, 199},  // at the right and bottom edges
        {630, 190, 645, 205},  // beyond them
        {601, 190, 639, 199},  // unaligned, to the last byte of the last row
        {-5, -3, 10, 8},       // beyond the left and top edges
        {-70, 20, 700, 23},    // wider than the screen
    };
    for (const Case& c : cases) {
        const int left = std::min(c.x1, c.x2), top = std::min(c.y1, c.y2);
        const int width = std::abs(c.x2 - c.x1) + 1, height = std::abs(c.y2 - c.y1) + 1;
        // Rows are padded to whole bytes. The first case is 49 pixels by 23 rows: 7 bytes a row,
        // 161 in all, plus the header. The 0xEE fill exposes header bytes that the service fails
        // to write.
        std::vector<uint8_t> image((width + 7) / 8 * height + zm::IMAGE_HEADER, 0xEE);
        noise();
        const Screen original = screen;
        call(0x0D00, c.x1, c.y1, memory.map(image.data(), image.size()), c.x2, c.y2);
        // Width and height are stored low byte first, and the four header bytes after them must be
        // zeroed.
        EXPECT_EQ(image[0] | image[1] << 8, width);
        EXPECT_EQ(image[2] | image[3] << 8, height);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 4, image.begin() + 8),
                  std::vector<uint8_t>(4, 0));

        screen.clear();
        // The image goes back at the smaller coordinates, since a get with reversed corners still
        // stores its rows from the top and its pixels from the left.
        call(0x0E00, left, top, memory.map(image.data(), image.size()));
        Screen expected;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                expected.set_pixel(x, y, original.pixel(x, y));
        EXPECT_EQ(screen.bits(), expected.bits())
            << "rectangle " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(GfxServiceTest, GetImageClearsOffScreenPixelsAndRowPadding) {
    for (int y = 0; y < Screen::HEIGHT; ++y) std::memset(screen.row(y), 0xFF, Screen::STRIDE);
    std::array<uint8_t, 8 + 2 * 3> image{};
    // Columns 636 to 645 make 10 pixels, 2 bytes a row. Only the first 4 are on screen, so on a
    // fully lit screen each row reads 0xF0, 0x00.
    call(0x0D00, 636, 197, memory.map(image.data(), image.size()), 645, 199);
    const std::array<uint8_t, 8 + 2 * 3> off_screen{10, 0,    3,    0,    0,    0,    0,
                                                    0,  0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00};
    EXPECT_EQ(image, off_screen);
    // All 10 pixels are on screen this time, giving 0xFF, 0xC0: the last 6 bits are padding and
    // must be zero. The buffer is reused, so stale bytes from the first get would show too.
    call(0x0D00, 3, 5, memory.map(image.data(), image.size()), 12, 7);
    const std::array<uint8_t, 8 + 2 * 3> padded{10, 0,    3,    0,    0,    0,    0,
                                                0,  0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0};
    EXPECT_EQ(image, padded);
}

TEST_F(GfxServiceTest, PutImageModesCombineWithTheScreen) {
    // One row of 4 pixels "##.." put over "#.#." at an unaligned x.
    const std::array<uint8_t, 9> image{4, 0, 1, 0, 0, 0, 0, 0, 0xC0};
    // Image bits 1100 meet screen bits 1010: mode 0 stores 1100, 1 ANDs to 1000, 2 ORs to 1110, 3
    // XORs to 0110, and 7 gives the same result as 0.
    const char* expected[] = {"##..", "#...", "###.", ".##.", "##.."};  // modes 0, 1, 2, 3, 7
    const int modes[] = {0, 1, 2, 3, 7};
    for (int i = 0; i < 5; ++i) {
        screen.clear();
        screen.set_pixel(6, 1, true);
        screen.set_pixel(8, 1, true);
        screen.set_pixel(10, 1, true);  // just right of the image: must stay
        call(static_cast<uint16_t>(0x0E00 | modes[i]), 6, 1,
             memory.map(image.data(), image.size()));
        EXPECT_EQ(grid(5, 1, 10, 1), "." + std::string(expected[i]) + "#\n") << "mode " << modes[i];
    }
}

TEST_F(GfxServiceTest, ImagesRefuseBuffersTooSmall) {
    // 9 x 2 pixels need 2 bytes a row: 12 bytes in all.
    std::vector<uint8_t> image(11, 0xEE);
    noise();
    call(0x0D00, 0, 0, memory.map(image.data(), image.size()), 8, 1);
    // A refused get writes nothing at all, not even the header.
    EXPECT_EQ(image, std::vector<uint8_t>(11, 0xEE));

    const std::array<uint8_t, 11> short_image{9, 0, 2, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    screen.clear();
    // This header announces 9 x 2 pixels, which takes 12 bytes, but the mapping has 11, so nothing
    // is drawn, not even the row that is complete.
    call(0x0E00, 0, 0, memory.map(short_image.data(), short_image.size()));
    call(0x0E00, 0, 0, memory.map(short_image.data(), 5));  // not even a header
    EXPECT_EQ(pixels_on(), 0);
}

TEST_F(GfxServiceTest, UnmappedAddressesAreRefused) {
    const std::array<uint8_t, 8> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    pattern(bytes);
    call(0x0100, 0, 0, FarAddr{0x1234, 0});               // unmapped
    call(0x0100, 0, 0, memory.map(bytes.data() + 1, 7));  // 7 bytes only
    // Both requests must leave the pattern set at the start, 1 to 8, untouched.
    EXPECT_EQ(std::memcmp(gfx.settings().pattern, bytes.data(), 8), 0);

    const FarAddr nowhere{0x9000, 0x0010};
    call(0x0F00, 0, 0, nowhere);
    call(0x0E00, 0, 0, nowhere);
    call(0x0D00, 0, 0, nowhere, 7, 0);
    // The segment is that of the small font, but its offset is 8, not 9, so no font is selected
    // and the initial large one stays.
    call(0x1100, 0, 0, FarAddr{zm::FONT_SMALL_ADDR.seg, 0x0009});
    EXPECT_EQ(pixels_on(), 0);
    EXPECT_EQ(gfx.settings().font, 0x0A0B);
}

// Every primitive with coordinates at and far beyond the edges; the guards
// of the fixture catch any write outside the framebuffer.
TEST_F(GfxServiceTest, ExtremeCoordinatesStayOnScreen) {
    const int values[] = {-32768, -17, -1, 0, 199, 200, 639, 640, 32767};
    std::vector<uint8_t> buffer(4096, 0xFF);
    // Gets and puts share this buffer. The first put finds 0xFF in every header byte, a width of
    // 0xFFFF; later ones see whatever the last accepted get left there.
    const FarAddr image = memory.map(buffer.data(), buffer.size());
    const std::string s = "Wide";
    const FarAddr chars = memory.map(s.c_str(), s.size() + 1);
    for (int rule_code : {0, 8})
        for (uint16_t line_style : {0xFFFF, 0xAAAA}) {
            rule(rule_code);
            style(line_style);
            for (int x1 : values)
                for (int y1 : values) {
                    call(0x0800, x1, y1);
                    call(0x0F00, x1, y1, chars);
                    call(0x0E00, x1, y1, image);
                    for (int x2 : {-32768, -3, 320, 32767})
                        for (int y2 : {-32768, -3, 100, 32767}) {
                            // Neither lines nor rectangles move the pen, so every shape in these
                            // inner loops starts from x1,y1.
                            call(0x0600, x2, y2);
                            for (int mode : {0, 1, 2})
                                call(static_cast<uint16_t>(0x0500 | mode), x2, y2);
                            call(0x0D00, x1, y1, image, x2, y2);
                        }
                }
        }
}

TEST_F(GfxServiceTest, HugeShapesAreClippedNotWrapped) {
    // The sides are 65536 pixels long, more than 16 bits can hold, so sizes computed in 16 bits
    // would wrap to zero.
    rect(-32768, -32768, 32767, 32767, 1);
    EXPECT_EQ(pixels_on(), Screen::WIDTH * Screen::HEIGHT);

    screen.clear();
    rect(-10, -10, 700, 300, 0);  // every edge off screen
    // The outline above adds nothing visible, so the count must be this line's 640 pixels alone.
    line(-32768, 100, 32767, 100);
    EXPECT_EQ(pixels_on(), Screen::WIDTH);

    screen.clear();
    line(-100, -100, 300, 300);  // a diagonal through the corner
    // Of the steps from -100 to 300, only 0 to 199 are on screen, one pixel per row.
    EXPECT_EQ(pixels_on(), Screen::HEIGHT);
    for (int i = 0; i < Screen::HEIGHT; ++i) EXPECT_TRUE(screen.pixel(i, i)) << i;
}

// Where two screens first differ, for failure messages.
std::string first_difference(const Screen& a, const Screen& b) {
    // Scans row by row from the top left. The tests stream the result into an assertion, so this
    // slow walk runs only when one has failed.
    for (int y = 0; y < Screen::HEIGHT; ++y)
        for (int x = 0; x < Screen::WIDTH; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "first differing pixel " + std::to_string(x) + "," + std::to_string(y);
    return "screens equal";
}

// Text in every rule, color and font, at every pixel alignment along each
// edge of the screen and inside it, on the rows next to and across the
// top and bottom edges; short texts and texts longer than a row, over a
// noisy screen, each checked against the same text drawn pixel by pixel.
TEST_F(GfxServiceTest, TextMatchesThePixelReferenceAtEveryEdgeAndAlignment) {
    std::string long_text;
    // The formula cycles through the codes 33, 70, 107, 144, 181 and 218, mixing ASCII with codes
    // above 127 and never giving a zero that would end the text. In the 10-wide font 70 characters
    // take 700 pixels, more than a row.
    for (int i = 0; i < 70; ++i) long_text += static_cast<char>(33 + (i * 37) % 222);
    const std::string texts[] = {"W", "Mg#0@", long_text};
    zt::PixelReference reference;
    // Noise is laid down only once; after that both screens build up every text, so each request
    // must go to both or all later comparisons fail.
    zt::fill_with_noise(screen, 7);
    reference.screen = screen;
    for (const zm::Font* font : {&zm::FONT_10X11, &zm::FONT_8X8}) {
        const int w = font->width, h = font->height;
        std::vector<int> xs;
        for (int x = -2 * w - 1; x <= 8; ++x) xs.push_back(x);
        // Eight neighboring positions cover every alignment within a byte, well away from the
        // edges.
        for (int x = 300; x < 308; ++x) xs.push_back(x);
        for (int x = Screen::WIDTH - 2 * w - 1; x < Screen::WIDTH; ++x) xs.push_back(x);
        // The rows go from only the glyphs' last row showing, at 1 - h, to only their first, at
        // 199. HEIGHT - h is the lowest position that still fits: 189 for the 11-row font.
        const int ys[] = {-h + 1,
                          -1,
                          0,
                          1,
                          90,
                          Screen::HEIGHT - h - 1,
                          Screen::HEIGHT - h,
                          Screen::HEIGHT - h + 1,
                          Screen::HEIGHT - 1};
        select_font(font->code);
        reference.font = font;
        for (int r : {0, 1, 2, 3, 8})
            for (int c : {0, 1}) {
                rule(r);
                color(c);
                reference.rule = static_cast<uint16_t>(r);
                reference.color = c;
                for (const std::string& s : texts)
                    for (int x : xs)
                        for (int y : ys) {
                            text(x, y, s);
                            reference.text(x, y, s);
                            ASSERT_TRUE(screen.bits() == reference.screen.bits())
                                << "font " << std::hex << font->code << std::dec << " rule " << r
                                << " color " << c << " text of " << s.size() << " at " << x << ","
                                << y << ": " << first_difference(screen, reference.screen);
                        }
            }
    }
}

// Random requests in random settings over a noisy screen, each checked
// against the same request drawn pixel by pixel. Coordinates cluster at the
// screen's edges and far outside it, where byte-wise drawing slips.
TEST_F(GfxServiceTest, DrawingMatchesThePixelReference) {
    // The fixed seed makes every run send the same requests, so a failing request number can be
    // reproduced. Adding or removing a pick changes all requests after it.
    std::mt19937 random(1995);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto coordinate = [&](int size) {
        // One draw in ten lies within 40 of a 16-bit limit, two in ten within 17 of a screen edge,
        // and the rest from 24 before the screen to 24 beyond it.
        switch (pick(0, 9)) {
            case 0:
                return pick(0, 1) ? -32768 + pick(0, 40) : 32767 - pick(0, 40);
            case 1:
            case 2:
                return (pick(0, 1) ? 0 : size) + pick(-17, 17);
            default:
                return pick(-24, size + 24);
        }
    };
    const int rules[] = {0, 1, 2, 3, 8, 5};
    zt::PixelReference reference;
    for (int i = 0; i < 4000; ++i) {
        // Fresh noise every 64 requests keeps the screen from filling up with earlier shapes; in
        // between, the drawings pile up on both screens.
        if (i % 64 == 0) {
            zt::fill_with_noise(screen, static_cast<uint32_t>(i));
            reference.screen = screen;
        }
        reference.color = pick(0, 3);
        reference.rule = static_cast<uint16_t>(rules[pick(0, 5)]);
        reference.style = pick(0, 1) ? 0xFFFF : static_cast<uint16_t>(pick(0, 0xFFFF));
        for (uint8_t& byte : reference.pattern) byte = static_cast<uint8_t>(pick(0, 255));
        reference.font = pick(0, 1) ? &zm::FONT_10X11 : &zm::FONT_8X8;
        // The service gets the same settings as the reference, all of them each time, whether or
        // not the chosen request uses them.
        color(reference.color);
        rule(reference.rule);
        style(reference.style);
        std::array<uint8_t, 8> bytes;
        std::copy(std::begin(reference.pattern), std::end(reference.pattern), bytes.begin());
        pattern(bytes);
        select_font(reference.font->code);

        const int x1 = coordinate(Screen::WIDTH), y1 = coordinate(Screen::HEIGHT);
        std::string what = "at " + std::to_string(x1) + "," + std::to_string(y1) + " color " +
                           std::to_string(reference.color) + " rule " +
                           std::to_string(reference.rule) + ": ";
        switch (pick(0, 4)) {
            case 0: {  // rectangle, any fill mode
                const int x2 = coordinate(Screen::WIDTH), y2 = coordinate(Screen::HEIGHT);
                const int mode = pick(0, 3);
                what += "rect to " + std::to_string(x2) + "," + std::to_string(y2) + " mode " +
                        std::to_string(mode);
                rect(x1, y1, x2, y2, mode);
                reference.rect(x1, y1, x2, y2, mode);
                break;
            }
            case 1: {  // horizontal or vertical line
                const bool across = pick(0, 1);
                // One coordinate is kept from the start point, so the line is exactly horizontal
                // or vertical.
                const int x2 = across ? coordinate(Screen::WIDTH) : x1;
                const int y2 = across ? y1 : coordinate(Screen::HEIGHT);
                what += "line to " + std::to_string(x2) + "," + std::to_string(y2);
                line(x1, y1, x2, y2);
                reference.line(x1, y1, x2, y2);
                break;
            }
            case 2: {  // text, with or without its terminating zero
                std::string s(static_cast<size_t>(pick(0, 14)), ' ');
                // Zero is excluded because it would end the text early, while the reference is
                // always given the whole string.
                for (char& ch : s) ch = static_cast<char>(pick(1, 255));
                const bool terminated = pick(0, 1);
                what += "text of " + std::to_string(s.size()) + " in font " +
                        std::to_string(reference.font->code);
                // Without the terminator the mapping ends at the last character, and both variants
                // must draw the same. An empty string then maps zero bytes.
                call(0x0F00, x1, y1, memory.map(s.c_str(), s.size() + (terminated ? 1 : 0)));
                reference.text(x1, y1, s);
                break;
            }
            case 3: {  // put image, with garbage in the row padding; some wider than the screen
                const bool wide = pick(0, 7) == 0;
                const int width = wide ? pick(600, 1500) : pick(1, 100), height = pick(1, 24);
                const int mode = pick(0, 4);
                // Wide images may start as far left as -900, so some hang over the left edge, the
                // right edge or both.
                const int x = wide ? pick(-900, Screen::WIDTH) : x1;
                std::vector<uint8_t> image(8 + static_cast<size_t>((width + 7) / 8) * height, 0);
                image[0] = static_cast<uint8_t>(width);
                // Widths go up to 1500, or 0x05DC, and need both bytes; heights stop at 24, so
                // their high byte stays zero.
                image[1] = static_cast<uint8_t>(width >> 8);
                image[2] = static_cast<uint8_t>(height);
                for (size_t k = 8; k < image.size(); ++k)
                    image[k] = static_cast<uint8_t>(pick(0, 255));
                what += "put " + std::to_string(width) + "x" + std::to_string(height) + " at x " +
                        std::to_string(x) + " mode " + std::to_string(mode);
                call(static_cast<uint16_t>(0x0E00 | mode), x, y1,
                     memory.map(image.data(), image.size()));
                reference.put_image(x, y1, mode, image);
                break;
            }
            default: {  // get image, some wider than the screen
                const int reach = pick(0, 7) == 0 ? 800 : 100;
                // Registers hold 16 bits: -32768 - 100 would reach the service as 32668, while the
                // reference would still see -32868. Clamping keeps both on the same rectangle.
                const int x2 = std::clamp(x1 + pick(-reach, reach), -32768, 32767);
                const int y2 = std::clamp(y1 + pick(-24, 24), -32768, 32767);
                const std::vector<uint8_t> expected = reference.get_image(x1, y1, x2, y2);
                std::vector<uint8_t> image(expected.size(), 0xEE);
                call(0x0D00, x1, y1, memory.map(image.data(), image.size()), x2, y2);
                ASSERT_EQ(image, expected)
                    << "request " << i << " " << what << "get to " << x2 << "," << y2;
                break;
            }
        }
        // This runs after gets as well, so it also shows that reading an image leaves the screen
        // unchanged.
        ASSERT_TRUE(screen.bits() == reference.screen.bits())
            << "request " << i << " " << what << ", " << first_difference(screen, reference.screen);
    }
}

TEST_F(GfxServiceTest, FontAddressAnswers) {
    struct Case {
        uint16_t code, ax, dx;
    };
    const Case cases[] = {
        {0x0A0B, 0x0008, zm::FONT_LARGE_ADDR.seg},
        {0x0808, 0x0008, zm::FONT_SMALL_ADDR.seg},
        {0x0A0C, 0x0000, 0x0000},
        {0x0000, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        // Each register starts with its own value, so the comparison of the whole record shows
        // that only AX and DX are answered. An unknown code answers zero in both.
        Regs regs{0x1000, 0x1111, c.code, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
        SRegs segs{0x7777, 0, 0, 0};
        gfx.handle(regs, segs, 0);
        const Regs expected{c.ax, 0x1111, c.code, c.dx, 0x3333, 0x4444, 0x5555, 0x6666};
        EXPECT_EQ(std::memcmp(&regs, &expected, sizeof regs), 0)
            << std::hex << "code " << c.code << " AX=" << regs.ax << " DX=" << regs.dx;
        EXPECT_EQ(segs.es, 0x7777);
    }
    EXPECT_EQ(zm::FONT_LARGE_ADDR.off, 0x0008);
    EXPECT_EQ(zm::FONT_SMALL_ADDR.off, 0x0008);
}

TEST_F(GfxServiceTest, EveryServiceButFontAddressKeepsTheRegisters) {
    const uint8_t known[] = {0x00, 0x01, 0x05, 0x06, 0x08, 0x09,
                             0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x11};
    for (int service = 0; service < 256; ++service) {
        if (service == 0x10) continue;
        bool is_known = std::find(std::begin(known), std::end(known), service) != std::end(known);
        // Taken as a copy and renewed on each pass, since the known services may change settings
        // along the way.
        const zm::GfxService::Settings before = gfx.settings();
        noise();
        const Screen screen_before = screen;
        // No memory has been mapped in this test, so the services that take an address in ES:DI
        // get one they cannot resolve and must still return the registers unchanged.
        const Regs in{static_cast<uint16_t>(service << 8 | 0x02),
                      0x0102,
                      0x0030,
                      0x0040,
                      0x0050,
                      0x0060,
                      1,
                      0x0045};
        Regs regs = in;
        SRegs segs{0x9999, 1, 2, 3};
        gfx.handle(regs, segs, 0x0070);
        EXPECT_EQ(std::memcmp(&regs, &in, sizeof regs), 0) << "service " << service;
        EXPECT_EQ(segs.es, 0x9999);
        // Known services may draw or change settings with these arguments; only the others must
        // have no effect at all.
        if (is_known) continue;
        EXPECT_EQ(std::memcmp(&gfx.settings(), &before, sizeof before), 0) << "service " << service;
        EXPECT_EQ(screen.bits(), screen_before.bits()) << "service " << service;
    }
}

TEST_F(GfxServiceTest, SetModeSixClearsTheScreen) {
    noise();
    // Mode 3 is recorded but leaves the noise in place, which shows that the clearing below
    // belongs to mode 6.
    call(0x0003);
    EXPECT_EQ(gfx.settings().mode, 3);
    EXPECT_GT(pixels_on(), 0);
    call(0x0006);
    EXPECT_EQ(gfx.settings().mode, 6);
    EXPECT_EQ(pixels_on(), 0);
    call(0x0004);  // a mode the handheld does not offer
    EXPECT_EQ(gfx.settings().mode, 6);
}

TEST_F(GfxServiceTest, SettersRecordTheirValues) {
    const std::array<uint8_t, 8> bytes{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    // The pen is recorded as given, even off screen; clipping is left to the drawing.
    call(0x0800, -5, 300);
    color(0);
    rule(3);
    style(0xAAAA);
    pattern(bytes);
    select_font(0x0808);
    // This is a reference to the live settings, so the last check sees the pen after the line: 0
    // from its pen move, neither the earlier -5 nor the end point 5.
    const zm::GfxService::Settings& s = gfx.settings();
    EXPECT_EQ(s.pen_x, -5);
    EXPECT_EQ(s.pen_y, 300);
    EXPECT_EQ(s.color, 0);
    EXPECT_EQ(s.rule, 3);
    EXPECT_EQ(s.line_style, 0xAAAA);
    EXPECT_EQ(std::memcmp(s.pattern, bytes.data(), 8), 0);
    EXPECT_EQ(s.font, 0x0808);
    line(0, 0, 5, 0);
    EXPECT_EQ(s.pen_x, 0) << "a line leaves the pen at its start";
}

}  // namespace
