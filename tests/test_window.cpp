/*
 * Opens and closes windows on an emulated machine and checks the drawing requests, the heap, the
 * client rectangle and the resulting pixels. win_open saves the area under the window and its
 * shadow when the style asks for it, then draws shadow, inside, frame and title bar in that order;
 * win_close puts the saved area back. Each saved block holds the screen as it was at that moment,
 * so overlapping windows have to be closed in the reverse order of opening. The trace grows with
 * each call, so tests clear it before they look at the requests of a later step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "machine/fonts.h"
#include "support/draw_trace.h"
#include "support/harness.h"
#include "support/screen_noise.h"
#include "ui/window.h"

namespace {

namespace g = zt::gfx;

// In the styles used here the low four bits give the number of frame lines, 0x10 adds the shadow,
// 0x20 picks the small title font and 0x40 saves the background. So 0x52 is a saved, shadowed
// window with two frame lines.
class WindowTest : public zt::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        start_library();
    }

    std::vector<std::string> requests() { return zt::requests_of(m().trace()); }

    // Every pixel set, so that what a window clears shows.
    void fill_screen() {
        // Writes whole rows of STRIDE bytes straight into the framebuffer, so it adds no requests
        // to the trace.
        for (int y = 0; y < zm::Screen::HEIGHT; ++y)
            std::memset(m().screen().row(y), 0xFF, zm::Screen::STRIDE);
    }

    // A restore that is off by a pixel or a row shows on this screen.
    void noisy_screen() { zt::fill_with_noise(m().screen(), 12345); }
};

// Equal framebuffers; otherwise the grids of the box round every pixel that
// differs.
testing::AssertionResult same_screen(const zm::Screen& expected, const zm::Screen& actual) {
    if (expected.bits() == actual.bits()) return testing::AssertionSuccess();
    // The box starts inside out, so the first differing pixel sets all four edges and later ones
    // only widen it.
    int x1 = zm::Screen::WIDTH, y1 = zm::Screen::HEIGHT, x2 = -1, y2 = -1;
    for (int y = 0; y < zm::Screen::HEIGHT; ++y) {
        for (int x = 0; x < zm::Screen::WIDTH; ++x) {
            if (expected.pixel(x, y) == actual.pixel(x, y)) continue;
            x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
        }
    }
    return testing::AssertionFailure()
           << "screens differ in (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")\n"
           << zt::grids_equal(expected.grid(x1, y1, x2, y2), actual.grid(x1, y1, x2, y2)).message();
}

void expect_client(const Window* w, int16_t x, int16_t y, int16_t width, int16_t height) {
    EXPECT_EQ(w->client_x, x);
    EXPECT_EQ(w->client_y, y);
    EXPECT_EQ(w->client_width, width);
    EXPECT_EQ(w->client_height, height);
}

// With the shadow the area reaches 6 pixels right of and 4 rows below the window: 399 + 6 = 405
// and 149 + 4 = 153.
TEST_F(WindowTest, DialogStyleWithTitleMakesTheRequestsInOrder) {
    Window* w = win_open(0x52, 100, 50, 399, 149, "Test");

    // The save has to be the first request, as any drawing before it would end up in the saved
    // background.
    std::vector<std::string> expected = {g::get_image(100, 50, 405, 153), g::pattern(), g::rule(0),
                                         g::color(0)};
    // Each shadow strip is cleared before the halftone goes on. The right one starts 4 rows below
    // the top, and the bottom one is cleared from x1 + 5 = 105 but patterned only from 106.
    g::rect(expected, 400, 54, 405, 153, GFX_SOLID);
    g::rect(expected, 105, 150, 405, 153, GFX_SOLID);
    expected.push_back(g::color(1));
    g::rect(expected, 400, 54, 405, 153, GFX_PATTERN);
    g::rect(expected, 106, 150, 405, 153, GFX_PATTERN);
    expected.push_back(g::color(0));
    g::rect(expected, 100, 50, 399, 149, GFX_SOLID);
    expected.push_back(g::color(1));
    // Frame lines go from the inside out, the window's own edge last.
    g::rect(expected, 101, 51, 398, 148, GFX_OUTLINE);
    g::rect(expected, 100, 50, 399, 149, GFX_OUTLINE);
    g::font(expected, FONT_LARGE);
    // The bar is one row taller than the font, 11 + 1 = 12 rows from 50 to 61, and covers the top
    // frame lines.
    g::rect(expected, 100, 50, 399, 61, GFX_SOLID);
    // x is x1 plus half of what the title leaves free: (399 - 100 - 40) / 2 = 129, so 229. Rule 3
    // makes the text show clear on the filled bar.
    g::append(expected, {g::rule(3), g::text(229, 51)});
    g::resend(expected, GfxState{100, 50, FONT_LARGE, 3, 1, 0xFFFF, {}});
    EXPECT_TRUE(zt::lines_match(expected, requests()));
    EXPECT_EQ(g::drawn_texts(m().trace()), std::vector<std::string>{"Test"});

    EXPECT_EQ(w->style, 0x52);
    EXPECT_EQ(w->font, FONT_LARGE);
    // An 8-byte header plus the rows: 306 pixels round up to 39 bytes, times 104 rows is 4056, and
    // 8 more make 4064.
    EXPECT_EQ(m().heap().block_size(w->background), 4064u);
    // The left, right and bottom edges move in by the two frame lines, while the top starts below
    // the bar: 50 + 12 = 62. The height is then 147 - 62 + 1 = 86.
    expect_client(w, 102, 62, 296, 86);
    EXPECT_EQ(bracket_depth, 0);

    m().clear_trace();
    win_close(w);
    EXPECT_TRUE(zt::lines_match({g::put_image(100, 50, 0)}, requests()));
}

TEST_F(WindowTest, SavedAreaIsClippedButTheBlockIsNot) {
    struct Case {
        uint16_t style;
        int16_t x1, y1, x2, y2;
        int16_t saved_x2, saved_y2;
        size_t block_bytes;
    };
    // The block is sized from the unclipped area. In the first case 540 to 645 is 106 pixels or 14
    // bytes, times 55 rows plus 8 is 778, though only x up to 639 is saved. In the last, 1024 * 65
    // + 8 = 66568 wraps to 1032. An x2 of -10 compares as 65526 and is therefore cut to 639.
    const Case cases[] = {
        {0x50, 540, 100, 639, 150, 639, 154, 778},  // shadow beyond the right edge
        {0x50, 300, 170, 399, 199, 405, 199, 484},  // shadow beyond the bottom
        {0x40, 0, 0, 639, 199, 639, 199, 16008},    // the whole screen
        {0x40, -20, 10, -10, 20, 639, 20, 30},      // edges compare unsigned
        {0x40, 0, 0, 8191, 64, 639, 64, 1032},      // the size wraps in 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << std::hex << c.style << std::dec << " at (" << c.x1 << ", "
                     << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")");
        m().clear_trace();
        Window* w = win_open(c.style, c.x1, c.y1, c.x2, c.y2, nullptr);

        std::vector<std::string> actual = requests();
        ASSERT_FALSE(actual.empty());
        EXPECT_TRUE(
            zt::lines_match({g::get_image(c.x1, c.y1, c.saved_x2, c.saved_y2)}, {actual[0]}));
        EXPECT_EQ(m().heap().block_size(w->background), c.block_bytes);
        // These styles have no frame and no title, so the client area is the full rectangle as
        // passed, even where it leaves the screen.
        expect_client(w, c.x1, c.y1, c.x2 - c.x1 + 1, c.y2 - c.y1 + 1);

        m().clear_trace();
        win_close(w);
        EXPECT_TRUE(zt::lines_match({g::put_image(c.x1, c.y1, 0)}, requests()));
    }
}

// Where the wrapped block is smaller than the clipped area the service
// refuses the save and writes nothing. The block must then hold no stale
// heap bytes for win_close to put back: the heap is first left with freed
// blocks of the same size full of set bits, which it hands out again.
TEST_F(WindowTest, RefusedSavePutsNothingBack) {
    struct Case {
        int16_t x1, y1, x2, y2;
        size_t block_bytes;
    };
    // The needed size comes from the clipped area: 80 bytes * 65 rows + 8 = 5208, and -20 to 639
    // is 660 pixels or 83 bytes, so 83 * 11 + 8 = 921. In the third case 8 * 8191 + 8 = 65536
    // wraps to 0.
    const Case cases[] = {
        {0, 0, 8191, 64, 1032},  // 5208 bytes needed
        {-20, 10, -10, 20, 30},  // 921 bytes needed
        {0, 0, 63, 8190, 0},     // the size wraps to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")");
        // Two, as the window record may take one of them.
        void* stale[2];
        for (void*& block : stale) {
            block = plat_alloc(c.block_bytes);
            std::memset(block, 0xFF, c.block_bytes);
        }
        // Freed only after both are filled; freeing inside the loop above could hand the same
        // block out twice and leave just one stale one.
        for (void* block : stale) plat_free(block);

        noisy_screen();
        Window* w = win_open(WIN_SAVE, c.x1, c.y1, c.x2, c.y2, nullptr);
        ASSERT_EQ(m().heap().block_size(w->background), c.block_bytes);
        const auto* block = static_cast<const uint8_t*>(w->background);
        // Each byte has to be zero, header included, since win_close still sends its put request
        // with this block. For the empty block both sides are 0.
        EXPECT_EQ(std::count(block, block + c.block_bytes, 0), static_cast<long>(c.block_bytes));

        // Taken after opening, not before: with the save refused, the window's pixels stay and
        // closing must change nothing.
        const zm::Screen opened = m().screen();
        m().clear_trace();
        win_close(w);
        EXPECT_TRUE(zt::lines_match({g::put_image(c.x1, c.y1, 0)}, requests()));
        EXPECT_TRUE(same_screen(opened, m().screen()));
    }
}

TEST_F(WindowTest, PlainStyleOnlyClearsTheRectangle) {
    // Without the save bit the window record is the only allocation, so the count rises by one and
    // drops back on closing.
    size_t live = m().heap().stats().live_blocks;
    Window* w = win_open(0x00, 10, 20, 59, 39, nullptr);

    std::vector<std::string> expected = {g::pattern(), g::rule(0), g::color(0)};
    g::rect(expected, 10, 20, 59, 39, GFX_SOLID);
    expected.push_back(g::color(1));
    // An untitled window does not touch the font, so the one in force is re-sent. The pen is left
    // on the corner of the last rectangle, (10, 20).
    g::resend(expected, GfxState{10, 20, FONT_LARGE, 0, 1, 0xFFFF, {}});
    EXPECT_TRUE(zt::lines_match(expected, requests()));
    EXPECT_EQ(w->background, nullptr);
    EXPECT_EQ(m().heap().stats().live_blocks, live + 1);
    expect_client(w, 10, 20, 50, 20);

    m().clear_trace();
    win_close(w);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(m().heap().stats().live_blocks, live);
}

// The bar is as tall as the larger of the frame and the font plus one: 15 against 8 + 1. The title
// is centred in it, (15 - 8) / 2 rounded up to 4, and starts at (199 - 24) / 2 = 87.
TEST_F(WindowTest, ThickFrameSetsTheBarHeightOfASmallFontTitle) {
    Window* w = win_open(0x2F, 0, 0, 199, 99, "abc");

    // Fifteen outlines, innermost first, then the bar over them.
    std::vector<std::string> expected = {g::color(1)};
    for (int16_t n = 14; n >= 0; --n) g::rect(expected, n, n, 199 - n, 99 - n, GFX_OUTLINE);
    g::font(expected, FONT_SMALL);
    g::rect(expected, 0, 0, 199, 14, GFX_SOLID);
    g::append(expected, {g::rule(3), g::text(87, 4)});

    std::vector<std::string> actual = requests();
    size_t first = 0;
    while (first < actual.size() && actual[first] != g::color(1)) ++first;
    // Without this check the slice below could run past the end of the requests.
    ASSERT_GE(actual.size(), first + expected.size());
    actual = {actual.begin() + static_cast<long>(first),
              actual.begin() + static_cast<long>(first + expected.size())};
    EXPECT_TRUE(zt::lines_match(expected, actual));

    EXPECT_EQ(w->font, FONT_SMALL);
    expect_client(w, 15, 15, 170, 70);
    win_close(w);
}

// The title is plain text: its '&' is drawn and counts as a character.
TEST_F(WindowTest, TitleWiderThanTheWindowIsStillCentred) {
    // 20 characters take 200 pixels in a window whose edges are 99 apart. Half of 99 - 200 = -101
    // is rounded toward zero to -50, so the text starts at 100 - 50 = 50, left of the window.
    Window* w = win_open(0x00, 100, 50, 199, 99, "twenty &characters!!");

    std::vector<std::string> texts;
    for (const std::string& r : requests())
        if (r.find(" AX=0F00") != std::string::npos) texts.push_back(r);
    EXPECT_TRUE(zt::lines_match({g::text(50, 51)}, texts));
    EXPECT_EQ(g::drawn_texts(m().trace()), std::vector<std::string>{"twenty &characters!!"});
    win_close(w);
}

// win_open overwrites the caller's rule, color, pattern and pen, and the font too when there is a
// title. Code that draws after opening a window has to set what it needs. The mirror and the
// service are both checked, as they must agree once the bracket has ended.
TEST_F(WindowTest, LeavesItsSettingsInForce) {
    gfx_set_font(FONT_SMALL);
    gfx_set_rule(8);
    gfx_set_color(0);
    const GfxState* mirror = &gfx_mirror;
    const auto& service = m().graphics().settings();

    Window* plain = win_open(0x00, 30, 40, 99, 79, nullptr);
    EXPECT_EQ(mirror->rule, 0);
    EXPECT_EQ(mirror->color, 1);
    EXPECT_EQ(mirror->font, FONT_SMALL);
    EXPECT_EQ(mirror->pen_x, 30);
    EXPECT_EQ(mirror->pen_y, 40);
    EXPECT_EQ(0, std::memcmp(mirror->pattern, WIN_HALFTONE, 8));
    EXPECT_EQ(service.rule, 0);
    EXPECT_EQ(service.font, FONT_SMALL);

    Window* titled = win_open(0x01, 30, 40, 99, 79, "T");
    EXPECT_EQ(mirror->rule, 3);
    EXPECT_EQ(mirror->color, 1);
    EXPECT_EQ(mirror->font, FONT_LARGE);
    EXPECT_EQ(mirror->pen_x, 30);
    EXPECT_EQ(mirror->pen_y, 40);
    EXPECT_EQ(service.rule, 3);
    EXPECT_EQ(service.font, FONT_LARGE);
    EXPECT_EQ(service.color, 1);

    win_close(titled);
    win_close(plain);
}

// Only the end of the outermost bracket re-sends the settings. The window's own bracket is nested
// here, so its last request is a plain color change and the depth is back at 1, not 0.
TEST_F(WindowTest, InsideAnOuterBracketNothingIsResent) {
    gfx_begin();
    Window* w = win_open(0x00, 0, 0, 9, 9, nullptr);
    EXPECT_EQ(requests().back(), g::color(1));
    EXPECT_EQ(bracket_depth, 1);
    gfx_end();
    win_close(w);
}

TEST_F(WindowTest, InsetMovesTheClientEdgesBothWays) {
    Window* w = win_open(0x00, 10, 10, 109, 59, nullptr);
    // Each call works on the current client area, not on the window's edges: 10 + 5 = 15 and 100 -
    // 2 * 5 = 90. The next one gives 15 - 7 = 8 and 90 + 14 = 104, which is 2 pixels outside the
    // window on each side.
    win_inset(w, 5);
    expect_client(w, 15, 15, 90, 40);
    win_inset(w, -7);
    expect_client(w, 8, 8, 104, 54);
    win_close(w);
}

TEST_F(WindowTest, FrameAndShadowOnTheScreen) {
    fill_screen();
    // The shadow ends at (29 + 6, 21 + 4) = (35, 25). The grid below takes two more pixels on each
    // side, so anything drawn too far shows as well.
    Window* w = win_open(0x52, 10, 10, 29, 21, nullptr);

    // Two frame lines round a cleared inside; the right strip starts 4 rows
    // down; the bottom strip keeps its first column, x1 + 5 = 15, clear.
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        ##############################
        ##############################
        ##############################
        ##############################
        ####................##########
        ####................##########
        ####................##.#.#.###
        ####................###.#.#.##
        ####................##.#.#.###
        ####................###.#.#.##
        ####................##.#.#.###
        ####................###.#.#.##
        ######################.#.#.###
        #######################.#.#.##
        #######..#.#.#.#.#.#.#.#.#.###
        #######.#.#.#.#.#.#.#.#.#.#.##
        #######..#.#.#.#.#.#.#.#.#.###
        #######.#.#.#.#.#.#.#.#.#.#.##
        ##############################
        ##############################
    )"),
                                m().screen().grid(8, 8, 37, 27)));
    win_close(w);
}

TEST_F(WindowTest, TitleShowsInvertedOnTheBar) {
    fill_screen();
    Window* w = win_open(0x51, 10, 10, 39, 29, "Hi");

    // The bar covers rows 10 to 21 and the frame's top line; the title's
    // cells, at (14, 11), are the glyphs inverted.
    std::string expected = zt::grid(R"(
        ########################################
        ########################################
        ########################################
        ########################################
        ########################################
        ########################################
        ################################.#.#.###
        #################################.#.#.##
        ################################.#.#.###
        #################################.#.#.##
        ################################.#.#.###
        #################################.#.#.##
        ################################.#.#.###
        #################################.#.#.##
        ###............................#.#.#.###
        ###............................##.#.#.##
        ###............................#.#.#.###
        ###............................##.#.#.##
        ###............................#.#.#.###
        ###............................##.#.#.##
        ###............................#.#.#.###
        #################################.#.#.##
        #######..#.#.#.#.#.#.#.#.#.#.#.#.#.#.###
        #######.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.##
        #######..#.#.#.#.#.#.#.#.#.#.#.#.#.#.###
        #######.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.##
        ########################################
        ########################################
    )");
    const zm::Font* font = zm::font_by_code(FONT_LARGE);
    ASSERT_NE(font, nullptr);
    // 40 pixels and the line break, which the index below has to step over for each row.
    const size_t row_length = 41;
    for (int cell = 0; cell < 2; ++cell) {
        for (int gy = 0; gy < font->height; ++gy) {
            for (int gx = 0; gx < font->width; ++gx) {
                // The cast keeps a character code above 127 from turning into a negative glyph
                // index where char is signed.
                if (!font->pixel(static_cast<unsigned char>("Hi"[cell]), gx, gy)) continue;
                int x = 14 + cell * font->width + gx, y = 11 + gy;
                // The grid starts at (8, 8), so the top left pixel of the 'H' at (14, 11) has
                // index 3 * 41 + 6 = 129. Set glyph pixels become clear, as the bar under them is
                // set.
                expected[static_cast<size_t>(y - 8) * row_length + static_cast<size_t>(x - 8)] =
                    '.';
            }
        }
    }
    EXPECT_TRUE(zt::grids_equal(expected, m().screen().grid(8, 8, 47, 35)));
    win_close(w);
}

TEST_F(WindowTest, ClosingRestoresTheScreenBitForBit) {
    struct Case {
        uint16_t style;
        int16_t x1, y1, x2, y2;
        const char* title;
    };
    // The tiny window with its shadow spans x = 7 to 14, which is 8 pixels but lies across two
    // bytes, so a restore that only handles whole bytes would show.
    const Case cases[] = {
        {0x52, 100, 50, 399, 149, "Test"},    // the dialog style
        {0x50, 540, 100, 639, 150, nullptr},  // shadow beyond the right edge
        {0x52, 300, 170, 399, 199, "Low"},    // shadow beyond the bottom
        {0x7F, 590, 160, 639, 199, "X"},      // both, small font, thick frame
        {0x43, 0, 0, 639, 199, "Full"},       // the whole screen, no shadow
        {0x51, 7, 3, 8, 4, nullptr},          // tiny, not byte aligned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << std::hex << c.style << std::dec << " at (" << c.x1 << ", "
                     << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")");
        noisy_screen();
        // A copy of the screen, as a reference would follow the changes and compare equal to
        // itself.
        const zm::Screen before = m().screen();
        Window* w = win_open(c.style, c.x1, c.y1, c.x2, c.y2, c.title);
        win_close(w);
        EXPECT_TRUE(same_screen(before, m().screen()));
    }
}

TEST_F(WindowTest, OverlappingWindowsClosedInReverseOrderRestoreTheScreen) {
    noisy_screen();
    const zm::Screen start = m().screen();
    Window* a = win_open(0x52, 50, 40, 300, 150, "First");
    const zm::Screen after_a = m().screen();
    Window* b = win_open(0x53, 200, 100, 450, 190, "Second");
    const zm::Screen after_b = m().screen();
    // Overlaps both windows below it, so its saved block holds parts of each, frames and shadows
    // included.
    Window* c = win_open(0x50, 250, 20, 600, 120, nullptr);

    win_close(c);
    EXPECT_TRUE(same_screen(after_b, m().screen()));
    win_close(b);
    EXPECT_TRUE(same_screen(after_a, m().screen()));
    win_close(a);
    EXPECT_TRUE(same_screen(start, m().screen()));
}

TEST_F(WindowTest, OutOfMemoryIsFatal) {
    // The record is the first allocation of win_open, the background block
    // the second.
    for (size_t failing : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "allocation " << failing);
        // A fresh machine for each round, because the fatal error of the previous one ended its
        // program. The library has to be started again, and before the allocation count is read,
        // so that its own allocations are not counted as those of win_open.
        make_machine();
        start_library();
        m().capture_stderr();
        // fail_at takes the running number of an allocation, so the count so far is added.
        m().heap().fail_at(m().heap().stats().allocations + failing);

        std::optional<int> status = m().run([] { win_open(0x52, 100, 50, 399, 149, "Test"); });
        // An empty optional does not equal 1, so this also fails if no exit status comes back.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(m().captured_stderr(), "Fatal error: Out of memory\n");
        // Both allocations come before the save, so a failure in either leaves no get-image
        // request in the trace.
        for (const std::string& r : requests())
            EXPECT_EQ(r.find(" AX=0D00"), std::string::npos) << "background saved: " << r;
    }
}

}  // namespace
