// The terminal frame sends only the cells that changed, and the terminal
// displays' size messages fit the terminal they are shown on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/display/braille_display.h"
#include "host/display/terminal_frame.h"
#include "host/display/text_display.h"

namespace {

using zh::TerminalFrame;

const std::vector<std::string> STYLES = {"\x1b[0m", "\x1b[7m"};

// Sets the cells of a frame from rows of text, '#' standing for a reversed
// blank.
void paint(TerminalFrame& frame, const std::vector<std::string>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const char ch = rows[r][c];
            frame.set(static_cast<int>(c), static_cast<int>(r),
                      {ch == '#' ? U' ' : static_cast<char32_t>(ch),
                       ch == '#' ? uint8_t{1} : uint8_t{0}});
        }
}

TEST(TerminalFrame, SendsOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
        std::string bytes;
    };
    const Case cases[] = {
        {"nothing changed", {"ab  ", "cd  "}, {"ab  ", "cd  "}, ""},
        {"one cell", {"ab  ", "cd  "}, {"ab  ", "cX  "}, "\x1b[2;2HX"},
        {"a run in one go", {"abcd"}, {"aXYd"}, "\x1b[1;2HXY"},
        {"a short gap is written again", {"abcdef"}, {"XbcYef"}, "\x1b[1;1HXbcY"},
        {"a long gap is moved over", {"abcdefgh"}, {"XbcdefgY"}, "\x1b[1;1HX\x1b[6CY"},
        {"the next row starts with a move", {"ab", "cd"}, {"aX", "Yd"}, "\x1b[1;2HX\x1b[2;1HY"},
        {"a cleared cell", {"ab"}, {"a "}, "\x1b[1;2H "},
        {"reverse video and back", {"abc"}, {"a#c"}, "\x1b[1;2H\x1b[7m \x1b[0m"},
        {"a gap in another style is moved over", {"X#Y"}, {"Z#W"}, "\x1b[1;1HZ\x1b[1CW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalFrame frame(STYLES);
        frame.clear(8, 2);
        paint(frame, c.before);
        frame.update();
        paint(frame, c.after);
        EXPECT_EQ(frame.update(), c.bytes);
    }
}

TEST(TerminalFrame, FirstFrameWritesOnlyCellsThatAreNotBlank) {
    TerminalFrame frame(STYLES);
    EXPECT_EQ(frame.clear(10, 3), "\x1b[0m\x1b[2J");
    frame.set(3, 1, {U'║', 0});
    frame.set(20, 1, {U'x', 0});  // outside: dropped
    EXPECT_EQ(frame.update(), "\x1b[2;4H\xE2\x95\x91");
    // The next frame starts blank: the cell is cleared again.
    EXPECT_EQ(frame.update(), "\x1b[2;4H ");
}

// Each display's line for a terminal too small for it: it fits whatever
// the width, and says what to do while there is room for it.
TEST(TerminalSizeMessages, FitEveryWidthAndSayWhatToDo) {
    struct Display {
        const char* name;
        std::string (*message)(int cols, int rows);
        std::string advice;
        int advice_from;  // the narrowest terminal that gets the advice
    };
    const Display displays[] = {
        {"text", zh::text_size_message, "80", 5},
        {"braille", zh::braille_size_warning, "--display text", 31},
    };
    for (const Display& d : displays)
        for (int cols : {319, 142, 100, 80, 79, 60, 40, 31, 25, 12, 5, 2}) {
            SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(cols));
            const std::string message = d.message(cols, 20);
            EXPECT_LE(static_cast<int>(message.size()), cols);
            if (cols >= d.advice_from) {
                EXPECT_NE(message.find(d.advice), std::string::npos) << message;
            }
        }
    EXPECT_EQ(zh::text_size_message(79, 24),
              "zebfix needs a terminal of 80 x 25 cells; this one has 79 x 24. Enlarge it.");
    EXPECT_EQ(zh::braille_size_warning(80, 24),
              " too small for 320x50: showing the middle; enlarge it or try --display text ");
}

}  // namespace
