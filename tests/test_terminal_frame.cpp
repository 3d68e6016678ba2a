// The terminal frame sends only the cells that changed, and what it sends
// brings a terminal to the frame; the terminal displays' size messages and
// key lines fit the terminal they are shown on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/display/braille.h"
#include "host/display/braille_display.h"
#include "host/display/key_line.h"
#include "host/display/terminal_frame.h"
#include "host/display/text_display.h"
#include "support/terminal_model.h"

namespace {

using zh::TerminalFrame;

const std::vector<std::string> STYLES = {"\x1b[0m", "\x1b[7m"};

// A box of 56 x 18 cells.
zh::TerminalView view_of() {
    zh::TerminalView view;
    view.box_cols = 56;
    view.box_rows = 18;
    return view;
}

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
        {"a short gap is written again", {"abcdef"}, {"XbcYef"}, "\x1b[HXbcY"},
        {"a long gap is moved over", {"abcdefgh"}, {"XbcdefgY"}, "\x1b[HX\x1b[6CY"},
        {"the next row starts with a move", {"ab", "cd"}, {"aX", "Yd"}, "\x1b[1;2HX\x1b[2HY"},
        {"a cleared cell", {"ab"}, {"a "}, "\x1b[1;2H "},
        {"reverse video and back", {"abc"}, {"a#c"}, "\x1b[1;2H\x1b[7m \x1b[0m"},
        {"a gap in another style is moved over", {"X#Y"}, {"Z#W"}, "\x1b[HZ\x1b[CW"},
        {"a gap in the style that follows is written again",
         {"ab#c"},
         {"aX##"},
         "\x1b[1;2HX\x1b[7m  \x1b[0m"},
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

// Cells that moved sideways are slid there by deleting and inserting
// characters, where that is shorter than writing them again; the rest of
// the row stays where it was.
TEST(TerminalFrame, SlidesCellsThatMoved) {
    struct Case {
        const char* what;
        std::u32string before, after;
        std::string bytes;
    };
    const Case cases[] = {
        {"a word taken out", U"one two three four", U"one three four", "\x1b[1;6H\x1b[4P"},
        {"cells put in", U"┌┬┐ ├┼┤ └┴┘", U"┌┬┐ ╔╦╗ ├┼┤ └┴┘", "\x1b[1;12H\x1b[4P\x1b[7D\x1b[4@╔╦╗"},
        {"left, before a cell that stays", U"│ ┌──────┐   │", U"│┌──────┐    │",
         "\x1b[1;2H\x1b[P\x1b[8C\x1b[@"},
        {"right, before a cell that stays", U"│┌──────┐    │", U"│ ┌──────┐   │",
         "\x1b[1;10H\x1b[P\x1b[8D\x1b[@"},
        {"back to the row's start after the slide", U"zone two three", U"Zone three",
         "\x1b[1;5H\x1b[4P\rZ"},
        {"too short to pay", U"abcdef", U"bcdef", "\x1b[Hbcdef "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalFrame frame(STYLES);
        frame.clear(24, 1);
        auto show = [&](const std::u32string& text) {
            for (size_t i = 0; i < text.size(); ++i)
                frame.set(static_cast<int>(i), 0, {text[i], 0});
            return frame.update();
        };
        show(c.before);
        EXPECT_EQ(show(c.after), c.bytes);
    }
}

// Whatever the frames, the bytes acted out on a terminal leave it showing
// each frame, cell for cell and style for style, through moves, slides and
// the widths where a slide has no room; on a terminal wider than it said,
// the columns past the frame stay blank.
TEST(TerminalFrame, BytesActedOutOnATerminalShowEachFrame) {
    const std::vector<std::string> styles = zh::braille_styles();
    const zh::TerminalCell palette[] = {{U' ', 0}, {U' ', 1}, {U'a', 1}, {U'b', 0},
                                        {U'─', 0}, {U'⣿', 1}, {U' ', 3}, {U'⠉', 2}};
    std::mt19937 random(27);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto any_cell = [&] { return palette[below(std::size(palette))]; };
    int left_slides = 0, right_slides = 0;
    for (int sequence = 0; sequence < 200; ++sequence) {
        const int widths[] = {1, 2, 9, 40, 130};
        const int cols = widths[sequence % 5], rows = 1 + sequence % 3;
        TerminalFrame frame(styles);
        const int wider = sequence % 2 ? 3 : 0;
        zt::TerminalModel terminal(cols + wider, rows);
        std::string error;
        ASSERT_TRUE(terminal.feed(frame.clear(cols, rows), error)) << error;
        std::vector<zh::TerminalCell> picture(static_cast<size_t>(cols * rows));
        auto cell = [&](int col, int row) -> zh::TerminalCell& {
            return picture[static_cast<size_t>(row * cols + col)];
        };
        for (int step = 0; step < 12; ++step) {
            for (int change = below(3); change >= 0; --change) {
                const int row = below(rows), first = below(cols);
                const int end = first + 1 + below(cols - first);
                switch (below(3)) {
                    case 0: {  // a run of one cell
                        const zh::TerminalCell run = any_cell();
                        for (int col = first; col < end; ++col) cell(col, row) = run;
                        break;
                    }
                    case 1:  // cells of all kinds
                        for (int col = first; col < end; ++col) cell(col, row) = any_cell();
                        break;
                    case 2: {  // a part of the row moved sideways
                        const int by = below(25) - 12;
                        const std::vector<zh::TerminalCell> was = picture;
                        for (int col = first; col < end; ++col)
                            if (col - by >= 0 && col - by < cols)
                                cell(col, row) = was[static_cast<size_t>(row * cols + col - by)];
                        break;
                    }
                }
            }
            for (int row = 0; row < rows; ++row)
                for (int col = 0; col < cols; ++col) frame.set(col, row, cell(col, row));
            const std::string bytes = frame.update();
            if (bytes.find('P') != std::string::npos) ++left_slides;
            if (bytes.find('@') != std::string::npos) ++right_slides;
            SCOPED_TRACE("sequence " + std::to_string(sequence) + ", frame " +
                         std::to_string(step));
            ASSERT_TRUE(terminal.feed(bytes, error)) << error;
            for (int row = 0; row < rows; ++row)
                for (int col = 0; col < cols; ++col) {
                    const zh::TerminalCell& wanted = cell(col, row);
                    const zt::ModelCell shows = terminal.at(col, row);
                    ASSERT_EQ(shows,
                              (zt::ModelCell{wanted.ch, zt::rendition_of(styles[wanted.style])}))
                        << "at column " << col << ", row " << row;
                }
            for (int row = 0; row < rows; ++row)
                for (int col = cols; col < cols + wider; ++col)
                    ASSERT_EQ(terminal.at(col, row), zt::ModelCell{})
                        << "past the frame at column " << col << ", row " << row;
        }
    }
    // The palette has no 'P' nor '@': those bytes are the slides' controls.
    EXPECT_GT(left_slides, 20);
    EXPECT_GT(right_slides, 20);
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

// Between styles that differ by one attribute only that attribute is sent,
// where it is shorter than the whole style; anything else is sent whole.
TEST(TerminalFrame, SwitchesBetweenRelatedStylesByTheAttribute) {
    // Plain, the picture, the picture reversed, plain reversed, underlined.
    const std::vector<std::string> styles = {"\x1b[0m", "\x1b[0;30;107m", "\x1b[0;30;107;7m",
                                             "\x1b[0;7m", "\x1b[0;4m"};
    struct Case {
        const char* what;
        std::vector<uint8_t> cell_styles;  // of the cells 'a', 'b', ... in a row
        std::string bytes;
    };
    const Case cases[] = {
        {"reverse on and off within the picture",
         {1, 2, 1},
         "\x1b[H\x1b[0;30;107ma\x1b[7mb\x1b[27mc\x1b[0m"},
        // Back to plain the reset is shorter than "\x1b[27m".
        {"plain and plain reversed", {0, 3, 0}, "\x1b[Ha\x1b[7mb\x1b[0mc"},
        // Plain reversed is plain with one attribute more, the rest not.
        {"unrelated styles whole", {3, 1, 4}, "\x1b[H\x1b[7ma\x1b[0;30;107mb\x1b[0;4mc\x1b[0m"},
        {"reversed picture from plain: whole", {2}, "\x1b[H\x1b[0;30;107;7ma\x1b[0m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalFrame frame(styles);
        frame.clear(8, 1);
        for (size_t i = 0; i < c.cell_styles.size(); ++i)
            frame.set(static_cast<int>(i), 0, {static_cast<char32_t>('a' + i), c.cell_styles[i]});
        EXPECT_EQ(frame.update(), c.bytes);
    }
}

// Runs of cells with every dot raised go as reverse-video blanks once they
// are long enough to pay for the switches; shorter ones stay patterns.
TEST(BrailleDisplay, LongRunsOfFullCellsAreReversedBlanks) {
    zm::Screen screen;
    auto fill_cells = [&](int cy, int first, int count) {
        for (int x = 2 * first; x < 2 * (first + count); ++x)
            for (int y = 4 * cy; y < 4 * cy + 4; ++y) screen.set_pixel(x, y, true);
    };
    fill_cells(0, 1, 5);             // long enough
    fill_cells(1, 1, 4);             // one short
    fill_cells(2, 0, 6);             // from the row's start,
    screen.set_pixel(10, 8, false);  // the sixth not quite full
    TerminalFrame frame(zh::braille_styles());
    frame.clear(zh::BRAILLE_COLS, zh::BRAILLE_ROWS);
    ASSERT_TRUE(zh::compose_braille(screen, {}, zh::zebfix_box_keys(false), 0, frame, 0));
    auto row_text = [&](int row, int cells) {
        std::u32string text;
        std::string styles;
        for (int c = 0; c < cells; ++c) {
            const zh::TerminalCell& cell =
                frame.next()[static_cast<size_t>(row * zh::BRAILLE_COLS + c)];
            text += cell.ch;
            styles += static_cast<char>('0' + cell.style);
        }
        return std::pair{text, styles};
    };
    EXPECT_EQ(row_text(0, 7), std::pair(std::u32string(U"       "), std::string("1333331")));
    EXPECT_EQ(row_text(1, 6), std::pair(std::u32string(U" ⣿⣿⣿⣿ "), std::string("111111")));
    EXPECT_EQ(row_text(2, 7), std::pair(std::u32string(U"     ⣾ "), std::string("3333311")));
}

// The lines of a terminal too small for the box that waits, and of the
// braille display showing a part of the screen: each fits whatever the
// width, and says what to do while there is room for it.
TEST(TerminalSizeMessages, FitEveryWidthAndSayWhatToDo) {
    struct Line {
        const char* name;
        std::string (*message)(int cols);
        std::string advice;
        int advice_from;  // the narrowest terminal that gets the advice
    };
    const Line lines[] = {
        {"text", [](int cols) { return zh::blind_message(cols, 15, view_of(), 19, 6, ""); },
         "not taken", 37},
        {"braille",
         [](int cols) { return zh::blind_message(cols, 15, view_of(), 20, 6, "--display text"); },
         "--display text", 30},
        {"braille part", [](int cols) { return zh::braille_part_warning(cols, 20); },
         "showing the box", 17},
    };
    for (const Line& line : lines)
        for (int cols : {319, 142, 100, 80, 79, 60, 50, 40, 31, 25, 12, 5, 2}) {
            SCOPED_TRACE(std::string(line.name) + " at " + std::to_string(cols));
            const std::string message = line.message(cols);
            EXPECT_LE(static_cast<int>(message.size()), cols);
            if (cols >= line.advice_from) {
                EXPECT_NE(message.find(line.advice), std::string::npos) << message;
            }
        }
    // Sizes as "80 x 24", as the README gives them, the whole figure where
    // there is room.
    EXPECT_EQ(zh::blind_message(50, 15, view_of(), 19, 6, ""),
              "Enlarge to 56 x 19 cells; keys not taken: 6");
    EXPECT_EQ(zh::blind_message(40, 15, view_of(), 19, 6, ""),
              "Enlarge to 56 x 19; keys not taken: 6");
    EXPECT_EQ(zh::blind_message(80, 24, view_of(), 20, 0, "--display text"),
              "Enlarge the terminal to 56 x 20 cells or use --display text; keys are not taken");
    EXPECT_EQ(zh::blind_message(200, 15, view_of(), 19, 6, ""),
              "zebfix cannot show the box in 200 x 15 cells: it needs 56 x 19 (80 x 24 cells show "
              "every box). Enlarge the terminal; until then keys are not taken (6 so far).");
    EXPECT_EQ(zh::blind_message(200, 24, view_of(), 20, 0, "--display text"),
              "zebfix cannot show the box in 200 x 24 cells: it needs 56 x 20 (320 x 51 cells show "
              "the whole screen). Enlarge the terminal or use --display text; until then keys are "
              "not taken.");
    EXPECT_EQ(zh::braille_part_warning(200, 40),
              " The terminal has 200 x 40 cells, fewer than the whole screen's 320 x 51: showing "
              "the box. Enlarge the terminal, use a smaller font, or use --display text. ");
}

// The key line in the 78 columns an 80-column terminal leaves it: every
// box of zebfix and of inputbox, with either button highlighted, in a dry
// run and after keys typed ahead were dropped, still says what Enter, Esc
// and Tab do, and the banner and the keys not taken are never cut away.
TEST(KeyLineAt80Columns, KeepsEnterEscTabTheBannerAndTheKeysNotTaken) {
    using zh::BoxButton;
    zh::BoxKeys inputbox;
    inputbox.escape = "cancel";
    inputbox.f10 = "OK";
    inputbox.enter_elsewhere = "to the buttons";
    struct Box {
        const char* name;
        std::vector<BoxButton> buttons;
        bool zebfix;
        bool tab;  // the box has somewhere for Tab to go
    };
    const Box boxes[] = {
        {"welcome", {{"Proceed", true}, {"Abort", false}}, true, true},
        {"welcome, Abort", {{"Proceed", false}, {"Abort", true}}, true, true},
        {"question", {{"Yes", true}, {"No", false}}, true, true},
        {"question, No", {{"Yes", false}, {"No", true}}, true, true},
        {"note", {{"OK", true}}, true, false},
        {"inputbox field", {{"OK", false, 'O'}, {"Cancel", false, 'C'}}, false, true},
        {"inputbox OK", {{"OK", true, 'O'}, {"Cancel", false, 'C'}}, false, true},
        {"inputbox Cancel", {{"OK", false, 'O'}, {"Cancel", true, 'C'}}, false, true},
    };
    for (const Box& box : boxes)
        for (bool dry_run : {false, true})
            for (int not_taken : {0, 1, 9, 12, 345}) {
                if (dry_run && !box.zebfix) continue;
                SCOPED_TRACE(std::string(box.name) + (dry_run ? ", dry run, " : ", ") +
                             std::to_string(not_taken) + " not taken");
                zh::ScreenBoxes screen;
                screen.buttons = box.buttons;
                const std::string line =
                    zh::key_line(box.zebfix ? zh::zebfix_box_keys(dry_run) : inputbox, screen, 78,
                                 "; Ctrl+C ends", not_taken);
                EXPECT_LE(line.size(), 78u) << line;
                EXPECT_NE(line.find("Enter: "), std::string::npos) << line;
                EXPECT_NE(line.find("Esc"), std::string::npos) << line;
                EXPECT_EQ(line.find("Tab: ") != std::string::npos, box.tab) << line;
                EXPECT_EQ(line.starts_with("DRY RUN"), dry_run) << line;
                EXPECT_EQ(line.find(std::to_string(not_taken) +
                                    (not_taken == 1 ? " key" : " keys")) != std::string::npos,
                          not_taken > 0)
                    << line;
            }
    zh::ScreenBoxes welcome;
    welcome.buttons = boxes[0].buttons;
    EXPECT_EQ(zh::key_line(zh::zebfix_box_keys(true), welcome, 78, "; Ctrl+C ends"),
              "DRY RUN: nothing written; Enter: Proceed; Esc: Proceed, not Abort; Tab: Abort");
    EXPECT_EQ(zh::key_line(zh::zebfix_box_keys(true), welcome, 78, "; Ctrl+C ends", 12),
              "DRY RUN; 12 keys not taken; Enter: Proceed; Esc: Proceed; Tab: Abort");
    // With no width to keep to, nothing is shortened.
    EXPECT_EQ(zh::key_line(zh::zebfix_box_keys(true), welcome, 0, "", 3),
              "DRY RUN: nothing is written; 3 keys typed before this box showed: not taken; "
              "Enter: Proceed; Esc F9 F10: Proceed, not Abort; Tab: highlight Abort");
}

}  // namespace
