// Text and label widths from the font code, drawing text and labels inside
// a bracket with the hot key underlined, and text in a window's client area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "support/draw_trace.h"
#include "support/harness.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

namespace g = zt::gfx;

// The drawing tests compare the whole trace without clearing it first, so they rely on
// start_library leaving no requests in it. A test that compares the requests of several draws has
// to clear the trace between them, as LabelsDrawWithoutTheirMarkAndUnderlineTheHotKey does.
class TextTest : public zt::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        start_library();
    }

    std::vector<std::string> requests() { return zt::requests_of(m().trace()); }
};

// The high byte of a font code is the cell width and the low byte the height: under 0x0308 "&&&&"
// is 4 * 3 = 12 pixels as text and 3 * 3 = 9 as a label. Both bytes count as unsigned, so 0xFF01
// gives 3 * 255 = 765 and 0x01FF a height of 255, not -1.
TEST(TextMeasure, WidthsAndHeightsComeFromTheFontCode) {
    struct Case {
        uint16_t font;
        const char* text;
        int16_t text_px;
        int16_t label_px;
    };
    // clang-format off
    const Case cases[] = {
        {FONT_LARGE, "ab",    20,  20},
        {FONT_SMALL, "ab",    16,  16},
        {FONT_LARGE, "",      0,   0},
        {FONT_LARGE, "&abc",  40,  30},
        {FONT_LARGE, "abc",   30,  30},
        {FONT_LARGE, "&",     10,  0},
        {FONT_LARGE, "a&b&c", 50,  40},   // only the first '&' is discounted
        {FONT_SMALL, "Ab&",   24,  16},
        {0x0308,     "&&&&",  12,  9},
        {0xFF01,     "abc",   765, 765},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "font " << std::hex << c.font << " \"" << c.text << "\"");
        EXPECT_EQ(text_width(c.font, c.text), c.text_px);
        EXPECT_EQ(label_width(c.font, c.text), c.label_px);
    }
    EXPECT_EQ(font_height(FONT_LARGE), 11);
    EXPECT_EQ(font_height(FONT_SMALL), 8);
    EXPECT_EQ(font_height(0x01FF), 255);
}

TEST(TextMeasure, LongTextWidthWrapsIn16Bits) {
    std::string text(3300, 'x');
    // 3300 * 10 = 33000 does not fit in int16_t and comes back as 33000 - 65536 = -32536, so a
    // width can be negative for very long text.
    EXPECT_EQ(text_width(FONT_LARGE, text.c_str()), static_cast<int16_t>(33000));
}

TEST_F(TextTest, TextDrawSetsRuleAndFontThenDrawsInsideABracket) {
    // The return value is the width of the text, 2 * 8 = 16 pixels.
    EXPECT_EQ(text_draw(30, 40, 8, FONT_SMALL, "OK"), 16);

    std::vector<std::string> expected = {g::rule(8)};
    g::font(expected, FONT_SMALL);
    expected.push_back(g::text(30, 40));
    // The pen is re-sent as (0, 0), not (30, 40): the position of a text goes with its own request
    // and does not move the pen in the mirror.
    g::resend(expected, GfxState{0, 0, FONT_SMALL, 8, 1, 0xFFFF, {}});
    EXPECT_TRUE(zt::lines_match(expected, requests()));
    EXPECT_EQ(g::drawn_texts(m().trace()), std::vector<std::string>{"OK"});

    // Nothing is restored: the rule and font stay in force.
    EXPECT_EQ(gfx_mirror.rule, 8);
    EXPECT_EQ(gfx_mirror.font, FONT_SMALL);
    EXPECT_EQ(m().graphics().settings().rule, 8);
    EXPECT_EQ(m().graphics().settings().font, FONT_SMALL);
}

TEST_F(TextTest, LabelUnderlineIsDrawnAfterTheTextBracket) {
    label_draw(100, 50, 3, FONT_LARGE, "&Yes");

    std::vector<std::string> expected = {g::rule(3)};
    g::font(expected, FONT_LARGE);
    expected.push_back(g::text(100, 50));
    g::resend(expected, GfxState{0, 0, FONT_LARGE, 3, 1, 0xFFFF, {}});
    // The line lies on the first row below the cells, 50 + 11 = 61, and is one cell wide with both
    // ends included, 100 to 109. It comes after the re-send because label_draw draws it once the
    // text's bracket has ended.
    g::line(expected, 100, 61, 109, 61);
    EXPECT_TRUE(zt::lines_match(expected, requests()));
    EXPECT_EQ(g::drawn_texts(m().trace()), std::vector<std::string>{"Yes"});

    EXPECT_EQ(gfx_mirror.rule, 3);
    EXPECT_EQ(gfx_mirror.font, FONT_LARGE);
    EXPECT_EQ(m().graphics().settings().rule, 3);
}

TEST_F(TextTest, LabelsDrawWithoutTheirMarkAndUnderlineTheHotKey) {
    struct Case {
        int16_t x, y;
        uint16_t font;
        std::string label;
        std::string drawn;
        int16_t underline_x1, underline_x2, underline_y;  // x1 < 0: none
    };
    // 100 characters with the mark at index 10. The cut to 79 counts the mark, so 10 + 68 = 78
    // characters are drawn, and the underline starts at 10 * 8 = 80.
    const std::string hundred = std::string(10, 'a') + "&" + std::string(89, 'b');
    // Here the mark is at index 85, beyond the cut, so it is lost before it is looked for and no
    // underline follows.
    const std::string late_mark = std::string(85, 'a') + "&" + std::string(14, 'b');
    const Case cases[] = {
        {100, 50, FONT_LARGE, "&Yes", "Yes", 100, 109, 61},
        {0, 0, FONT_SMALL, "a&b", "ab", 8, 15, 8},
        {0, 0, FONT_LARGE, "Ab&", "Ab", 20, 29, 11},      // mark at the end
        {5, 7, FONT_LARGE, "a&b&c", "ab&c", 15, 24, 18},  // only the first counts
        {5, 7, FONT_LARGE, "&", "", 5, 14, 18},
        {5, 7, FONT_LARGE, "None", "None", -1, 0, 0},
        // Longer than the 80-byte working copy: cut to 79 characters.
        {0, 0, FONT_SMALL, hundred, hundred.substr(0, 10) + hundred.substr(11, 68), 80, 87, 8},
        {0, 0, FONT_SMALL, late_mark, late_mark.substr(0, 79), -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "label \"" << c.label << "\" at (" << c.x << ", " << c.y << ")");
        m().clear_trace();
        // Taken before the call to show that the mark is removed from the working copy and not
        // from the caller's string.
        const std::string copy = c.label;
        label_draw(c.x, c.y, 3, c.font, c.label.c_str());

        EXPECT_EQ(g::drawn_texts(m().trace()), std::vector<std::string>{c.drawn});
        EXPECT_EQ(c.label, copy);
        std::vector<std::string> actual = requests();
        std::vector<std::string> underline;
        // With no mark the list stays empty, so the comparison below also fails if a stray line is
        // drawn.
        if (c.underline_x1 >= 0) {
            g::line(underline, c.underline_x1, c.underline_y, c.underline_x2, c.underline_y);
        }
        // The underline, when there is one, follows the bracket's re-send.
        ASSERT_GE(actual.size(), 11u);
        // The bracket takes eleven requests whatever the label, even for an empty text. The check
        // above keeps this range valid when fewer were made.
        std::vector<std::string> tail(actual.begin() + 11, actual.end());
        EXPECT_TRUE(zt::lines_match(underline, tail));
    }
}

// label_draw sets the rule and the font but not the color, so the caller's color decides whether
// the underline is set or cleared. The grid starts at row 10 + 8 = 18, just under the text, so the
// glyph itself is not in it.
TEST_F(TextTest, UnderlineUsesTheColorInForce) {
    gfx_set_color(0);
    label_draw(10, 10, 0, FONT_SMALL, "&x");
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        ..........
        ..........
    )"),
                                m().screen().grid(9, 18, 18, 19)));

    gfx_set_color(1);
    label_draw(10, 10, 0, FONT_SMALL, "&x");
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        .########.
        ..........
    )"),
                                m().screen().grid(9, 18, 18, 19)));
}

TEST_F(TextTest, WinTextDrawsRelativeToTheClientArea) {
    Window window{};
    window.client_x = 102;
    window.client_y = 62;
    // The offsets are added to the client corner: 102 + 8 = 110 and 62 - 4 = 58. A negative offset
    // is not clipped and lands above the client area. The single request shows that win_text sets
    // no rule or font and opens no bracket, so the settings in force apply.
    win_text(&window, 8, -4, "line");

    EXPECT_TRUE(zt::lines_match({g::text(110, 58)}, requests()));
    EXPECT_EQ(g::drawn_texts(m().trace()), std::vector<std::string>{"line"});
}

}  // namespace
