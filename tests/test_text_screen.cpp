// The screen as text cells: strings the program drew show only while they
// are on the screen as drawn, and the pictures round them read as frames,
// shades and reverse video.
#include <gtest/gtest.h>

#include <string>

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "host/display/text_screen.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

class TextScreenTest : public zt::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m().keep_texts(true);
        start_library();
    }
    zh::TextScreen render() { return zh::render_text_screen(m().screen(), m().drawn_texts()); }
    // Columns first .. last of a row, trailing blanks dropped.
    std::string row(int row, int first = 0, int last = zh::TEXT_COLS - 1) {
        const zh::TextScreen text = render();
        std::string line;
        for (int col = first; col <= last; ++col) line += zh::utf8(text.at(col, row).ch);
        while (line.ends_with(' ')) line.pop_back();
        return line;
    }
};

TEST_F(TextScreenTest, CoveredTextGoesAndComesBackWithTheScreen) {
    Window* lower = win_open(0x52, 50, 40, 300, 150, "First");
    gfx_text(70, 110, "Lower window text");
    // The string is centred on its pixels: 17 characters of 10 pixels from
    // x = 70 are cells 11 to 27, on row 14, which holds 8 of its 11 rows.
    EXPECT_EQ(row(14, 11, 27), "Lower window text");

    Window* upper = win_open(0x52, 200, 100, 450, 190, "Second");
    EXPECT_EQ(row(14, 6, 24), "║    Lower window") << "what the upper window covers is gone";
    win_close(upper);
    EXPECT_EQ(row(14, 11, 27), "Lower window text");

    win_close(lower);
    const zh::TextScreen blank{};
    EXPECT_TRUE(render().cells == blank.cells) << "a closed window leaves no text behind";
}

TEST_F(TextScreenTest, TextRedrawnInPlaceShowsWhatIsOnTheScreen) {
    gfx_text(0, 0, "Longer");
    gfx_text(0, 0, "Ab");
    // Drawn over each other, neither string's first cells are as drawn.
    EXPECT_EQ(row(0), "▒░░nger");
    // An edit field clears its cells first: the later string shows, and
    // the rest of the earlier one while it is still there, each centred on
    // its own pixels (two cells from 0, six from 1).
    gfx_fill_box(0, 0, 19, 10, 0);
    gfx_text(0, 0, "Ab");
    EXPECT_EQ(row(0), "Ab nger");
}

TEST_F(TextScreenTest, TailDrawnAgainShowsOnce) {
    gfx_text(0, 0, "ABC");
    gfx_text(10, 0, "BC");
    // Both strings are on the screen as drawn; the later one owns its
    // cells, so "BC" is not shown twice (each string centred on its own
    // pixels: "A" in cell 0, "BC" in cells 2 and 3).
    EXPECT_EQ(row(0), "A BC");
}

TEST_F(TextScreenTest, InvertedTextIsReverseVideo) {
    gfx_text(80, 80, "Hi");
    gfx_invert_box(80, 80, 99, 90);
    const zh::TextScreen text = render();
    const int col = (2 * 80 + 2 * 2 + 8) / 16, row = 10;
    EXPECT_EQ(text.at(col, row), (zh::TextCell{U'H', true}));
    EXPECT_EQ(text.at(col + 1, row), (zh::TextCell{U'i', true}));
    // The dark block is the letters' own: none of it shows beside them.
    EXPECT_EQ(text.at(col + 2, row), zh::TextCell{});
}

TEST_F(TextScreenTest, CursorShowsOnceWhereItsLetterIs) {
    // 30 letters of 10 pixels keep their centre from cell 4 on, so the
    // cursor's block on the first letter lies four cells left of it.
    gfx_text(0, 160, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    gfx_invert_box(0, 160, 9, 170);
    const zh::TextScreen text = render();
    for (int col = 0; col < 4; ++col) EXPECT_EQ(text.at(col, 20), zh::TextCell{}) << col;
    EXPECT_EQ(text.at(4, 20), (zh::TextCell{U'A', true}));
    EXPECT_EQ(row(20), "    ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
}

}  // namespace
