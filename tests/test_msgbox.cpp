// The message box: its layout, read back from the open dialog's records and
// the trace's text requests, its pixels, and its results from key scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx_calls.h"
#include "support/msgbox_fixture.h"
#include "support/screen_noise.h"

namespace {

using zt::Drawn;
using zt::ItemView;
using zt::MsgBoxTest;
using zt::WELCOME_TITLE;

// The lines as drawn at client x 4, one every 15 rows from row 4.
std::vector<Drawn> at_line_rows(const std::vector<std::string>& texts) {
    // An empty text keeps its place, because a blank piece of the message still takes a row: {"",
    // "Hello", ""} gives rows 4, 19 and 34.
    std::vector<Drawn> lines;
    for (size_t i = 0; i < texts.size(); ++i)
        lines.push_back({4, 4 + 15 * static_cast<int>(i), texts[i]});
    return lines;
}

// Works the layout through once. The longest line has 42 characters of 10 pixels, plus 12 for the
// margins: 432. The height is 15 for the title, 6 * 15 for the lines, 19 for the buttons and 8 for
// the borders: 132. The box is centred on 640 x 200, so it starts at ((640 - 432) / 2, (200 - 132)
// / 2) = (104, 34).
TEST_F(MsgBoxTest, WelcomeBoxLayout) {
    auto result = run_welcome_box("Enter");
    EXPECT_EQ(result, 0);
    // The checks below read through open_box, so the test has to stop here if no dialog was seen
    // open.
    ASSERT_TRUE(open_box);

    EXPECT_EQ(open_box->dialog.width, 432);
    EXPECT_EQ(open_box->dialog.height, 132);
    // The focus counts the dialog's own items, so 0 is " Proceed ". first_item counts the records
    // of msg_items, where record 0 belongs to an input field; a box without one starts at record
    // 1.
    EXPECT_EQ(open_box->dialog.initial_focus, 0);
    EXPECT_EQ(open_box->dialog.item_count, 2);
    EXPECT_EQ(open_box->first_item, 1);
    const Window& w = open_box->window;
    EXPECT_EQ(w.x1, 104);
    EXPECT_EQ(w.y1, 34);
    EXPECT_EQ(w.x2, 536);
    EXPECT_EQ(w.y2, 166);
    // A button is 10 pixels a character plus 4 wide, and is followed by a gap of 3. The row takes
    // 94 + 3 + 74 + 3 = 174, so it starts at (432 - 174) / 2 = 129, and the second button at 129 +
    // 94 + 3 = 226. Both sit at 4 + 6 * 15 = 94, below the six lines.
    EXPECT_EQ(open_box->items, (std::vector<ItemView>{{129, 94, 94, 15, " Proceed "},
                                                      {226, 94, 74, 15, " Abort "}}));

    // Client rectangle at (106, 46): lines at client rows 4 to 79.
    EXPECT_EQ(lines(), (std::vector<Drawn>{
                           {110, 50, ""},
                           {110, 65, " This program will try to patch your "},
                           {110, 80, " APPMGR.DAT file to make FILER closeable. "},
                           {110, 95, ""},
                           {110, 110, " Be sure to backup APPMGR.DAT first. "},
                           {110, 125, ""},
                       }));
    // lines() leaves the title out, so it is looked up among all texts of the trace, where it
    // comes first: it is drawn before the message, one row below the top of the window.
    std::vector<Drawn> texts = zt::box::drawn_texts(m().trace());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], (Drawn{235, 35, WELCOME_TITLE}));
}

TEST_F(MsgBoxTest, WelcomeBoxToThePixel) {
    std::vector<std::string> grids;
    // The box is on the screen only while it waits for a key; once run_welcome_box returns, what
    // lay under it is back. The grids are therefore copied during the wait. Both corners of a grid
    // are inclusive: x 102 to 108 gives 7 columns.
    m().on_key_wait = [&](const zm::Screen& s) {
        grids = {s.grid(102, 32, 108, 35), s.grid(102, 44, 108, 48), s.grid(530, 160, 536, 166),
                 s.grid(326, 139, 334, 141), s.grid(233, 138, 237, 141)};
    };
    run_welcome_box("Enter");
    // If no key wait took place, grids is still empty and the indexing below would run past its
    // end.
    ASSERT_EQ(grids.size(), 5u);

    // Top left: nothing above, then the title bar over both frame lines.
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        .......
        .......
        ..#####
        ..#####)"),
                                grids[0]));
    // Below the bar: the two frame lines, the client area clear.
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        ..#####
        ..#####
        ..##...
        ..##...
        ..##...)"),
                                grids[1]));
    // Bottom right corner of the outer rectangle (536, 166).
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        .....##
        .....##
        .....##
        .....##
        .....##
        #######
        #######)"),
                                grids[2]));
    // The focused " Proceed " (filled) ends at x 328, three clear columns,
    // then the frame of " Abort " (clear inside) from x 332.
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        .........
        ###...###
        ###...#..)"),
                                grids[3]));
    // The top left corner of " Proceed " at (235, 140).
    EXPECT_TRUE(zt::grids_equal(zt::grid(R"(
        .....
        .....
        ..###
        ..###)"),
                                grids[4]));
}

// The screen is filled with noise first, since on a blank screen a part that was not put back, or
// was merely cleared, could go unnoticed. Tab makes the box redraw its buttons before it closes,
// so the restored area has been drawn on more than once.
TEST_F(MsgBoxTest, ScreenAndHeapAreAsBeforeAfterTheBox) {
    zt::fill_with_noise(m().screen(), 4711);
    const auto before = m().screen().bits();
    const size_t live = m().heap().stats().live_blocks;

    run_welcome_box("Tab Enter");
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both screens in full on a
    // failure.
    EXPECT_TRUE(m().screen().bits() == before) << "the screen under the box was not restored";
    EXPECT_EQ(m().heap().stats().live_blocks, live);
    // msg_dialog outlives the box, so it must not go on pointing at a window that has been freed.
    EXPECT_EQ(msg_dialog.window, nullptr);
}

// One call of msg_box and the layout it must give. Item positions are relative to the client area,
// while x1 and y1 are on the screen; the far corner is not listed because it follows from the
// size. The lines hold only what is drawn as message text, so a field's label and initial text are
// missing from them.
struct LayoutCase {
    const char* what;
    const char* title;
    const char* format;
    bool input;
    const char* buttons;
    int width, height, initial_focus, first_item;
    int x1, y1;
    std::vector<ItemView> items;
    std::vector<std::string> lines;
};

// The sizes in the table follow one scheme. The width is the largest need of any part: title * 10
// + 8, line * 10 + 12, button row + 8, or (label + initial text) * 10 + 60 for a field. The height
// adds 15 for a title, 15 a line, 17 for a field, 19 for buttons, and 8. The first case needs 44 +
// 3 + 84 + 3 + 8 = 142 for its buttons and is 15 + 15 + 17 + 19 + 8 = 74 high.
TEST_F(MsgBoxTest, LayoutOfBoxes) {
    // Each button is 14 wide with a gap of 3, so they stand 17 apart. Two cases share the list: a
    // sixth caption must change neither the items nor the width of 5 * 17 + 8 = 93.
    const std::vector<ItemView> five_buttons = {{4, 19, 14, 15, "A"},
                                                {21, 19, 14, 15, "B"},
                                                {38, 19, 14, 15, "C"},
                                                {55, 19, 14, 15, "D"},
                                                {72, 19, 14, 15, "E"}};
    // clang-format off
    const std::vector<LayoutCase> cases = {
        {"input field with label, one line, two buttons", "Input", "Enter a name|&Name|Joe", true,
         " OK | Cancel ", 142, 74, 0, 0, 249, 63,
         {{4, 19, 130, 17, "&Name"}, {4, 36, 44, 15, " OK "}, {51, 36, 84, 15, " Cancel "}},
         {"Enter a name"}},
        {"input field from a single piece: text, no label", nullptr, "Joe", true, " OK ", 90, 44,
         0, 0, 275, 78, {{4, 4, 78, 17, "(null)"}, {21, 21, 44, 15, " OK "}}, {}},
        {"no buttons, no field", nullptr, "|Hello|", false, nullptr, 62, 53, -1, 1, 289, 73, {},
         {"", "Hello", ""}},
        {"five captions", "T", "x", false, "A|B|C|D|E", 93, 57, 0, 1, 273, 71, five_buttons, {"x"}},
        {"six captions: the sixth is dropped", "T", "x", false, "A|B|C|D|E|F", 93, 57, 0, 1, 273,
         71, five_buttons, {"x"}},
        {"'!' marks the default and is not shown", "T", "x", false, "One|!Two", 82, 57, 1, 1, 279,
         71, {{4, 19, 34, 15, "One"}, {41, 19, 34, 15, "Two"}}, {"x"}},
        {"the last '!' wins", "T", "x", false, "!One|!Two", 82, 57, 1, 1, 279, 71,
         {{4, 19, 34, 15, "One"}, {41, 19, 34, 15, "Two"}}, {"x"}},
        {"'!' alone: an empty default button", "T", "x", false, "!", 22, 57, 0, 1, 309, 71,
         {{7, 19, 4, 15, ""}}, {"x"}},
        {"ten pieces", nullptr, "1|2|3|4|5|6|7|8|9|10", false, " OK ", 55, 177, 0, 1, 292, 11,
         {{4, 154, 44, 15, " OK "}}, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"eleven pieces: the eleventh is dropped", nullptr, "1|2|3|4|5|6|7|8|9|10|11", false,
         " OK ", 55, 177, 0, 1, 292, 11, {{4, 154, 44, 15, " OK "}},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"eleven pieces with a field: label and text from the tenth", nullptr,
         "1|2|3|4|5|6|7|8|9|10|11", true, " OK ", 90, 164, 0, 0, 275, 18,
         {{4, 124, 78, 17, "9"}, {21, 141, 44, 15, " OK "}},
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"null format", "T", nullptr, false, " OK ", 55, 42, 0, 1, 292, 79,
         {{4, 4, 44, 15, " OK "}}, {}},
        {"empty format", "T", "", false, " OK ", 55, 42, 0, 1, 292, 79, {{4, 4, 44, 15, " OK "}},
         {}},
        {"spaces are kept and '&' counts as a character", nullptr, " a&b ", false, "&Go", 62, 42,
         0, 1, 289, 79, {{12, 19, 34, 15, "&Go"}}, {" a&b "}},
    };
    // clang-format on

    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        start_box_machine();
        char input[80] = "unchanged";
        // Esc closes every kind of box in the table, including those with no item to press.
        run_box("Esc",
                [&] { return msg_box(c.title, c.format, c.input ? input : nullptr, c.buttons); });
        ASSERT_TRUE(open_box);
        EXPECT_EQ(open_box->dialog.width, c.width);
        EXPECT_EQ(open_box->dialog.height, c.height);
        EXPECT_EQ(open_box->dialog.initial_focus, c.initial_focus);
        EXPECT_EQ(open_box->dialog.item_count, static_cast<int>(c.items.size()));
        EXPECT_EQ(open_box->first_item, c.first_item);
        EXPECT_EQ(open_box->window.x1, c.x1);
        EXPECT_EQ(open_box->window.y1, c.y1);
        // The corners are inclusive, so the window covers one column and one row more than its
        // width and height.
        EXPECT_EQ(open_box->window.x2, c.x1 + c.width);
        EXPECT_EQ(open_box->window.y2, c.y1 + c.height);
        EXPECT_EQ(open_box->items, c.items);
        EXPECT_EQ(client_lines(), at_line_rows(c.lines));
    }
}

// The text lines are drawn in the state that the dialog's drawing left: the
// box sets nothing between the re-send that ends the dialog's opening and
// its lines, with a button or the input field drawn last.
TEST_F(MsgBoxTest, LinesAreDrawnWithoutSettingsOfTheBoxsOwn) {
    // With a field, the last two pieces become its label and initial text, so the same format
    // leaves two lines instead of four.
    struct Case {
        const char* what;
        bool input;
        size_t lines;
    };
    for (const Case& c : {Case{"buttons only", false, 4}, Case{"with a field", true, 2}}) {
        SCOPED_TRACE(c.what);
        start_box_machine();
        char input[80] = "";
        run_box("Esc", [&] {
            return msg_box("T", "one|two|&Label|x", c.input ? input : nullptr, " OK | No ");
        });
        std::vector<std::string> before_key;
        // Stops at the first keyboard request, so that only the drawing done while the box opens
        // is examined and not what the keys cause.
        for (const std::string& line : m().trace()) {
            if (line.rfind("INT=16", 0) == 0) break;
            before_key.push_back(line);
        }
        const std::vector<std::string> requests = zt::requests_of(before_key);
        const FarAddr own = plat_far(gfx_mirror.pattern, sizeof gfx_mirror.pattern);
        // The pattern request carries the address of the mirror's own pattern, so the expected
        // text has to be built from that address at run time.
        const std::string resent = zt::request(GFX_INT, 0x0100, 0, 0, 0, 0, own.off, 0, own.seg);
        // Searched from the back, as settings may be re-sent several times while the box opens.
        // base() of the reverse iterator refers to the request after the one found, so the list
        // built from it starts behind the pattern.
        const auto last_resend = std::find(requests.rbegin(), requests.rend(), resent);
        ASSERT_NE(last_resend, requests.rend());
        // The pattern is followed by the rule, the last setting of a re-send.
        const std::vector<std::string> after(last_resend.base(), requests.end());
        // One request for the rule and one for each line: 5 without the field, 3 with it. Any
        // setting made in between would raise the count.
        ASSERT_EQ(after.size(), 1 + c.lines);
        EXPECT_EQ(after[0].substr(0, 12), "INT=5F AX=0A");
        for (size_t i = 1; i < after.size(); ++i)
            EXPECT_EQ(after[i].substr(0, 14), "INT=5F AX=0F00");
    }
}

// The text is formatted first and cut afterwards: "42%|a|%s" gives three lines. The bar inside the
// argument breaks the line as well, while the "%s" that came in with it is not formatted again.
TEST_F(MsgBoxTest, FormatsItsArgumentsAndBreaksAtTheirBars) {
    run_box("Enter", [] { return msg_box(nullptr, "%d%%|%s", nullptr, " OK ", 42, "a|%s"); });
    ASSERT_TRUE(open_box);
    EXPECT_EQ(client_lines(), at_line_rows({"42%", "a", "%s"}));
}

// Writable arrays, holding the '|' and '!' that the box has to take out. It must do so in copies
// of its own.
TEST_F(MsgBoxTest, CallerStringsAreNotChanged) {
    char format[] = "a|b";
    char buttons[] = "!X|Y";
    run_box("Enter", [&] { return msg_box(nullptr, format, nullptr, buttons); });
    EXPECT_STREQ(format, "a|b");
    EXPECT_STREQ(buttons, "!X|Y");
}

struct ResultCase {
    const char* keys;
    int16_t result;
};

// A pressed button returns its index, Esc and F9 return -2, and F10 returns -1 wherever the focus
// is. The focus wraps round: with two buttons, Tab Tab is back at the first and Shift+Tab reaches
// the second.
TEST_F(MsgBoxTest, ResultCodesOfTheWelcomeBox) {
    // clang-format off
    const std::vector<ResultCase> cases = {
        {"Enter", 0},         {"Space", 0},       {"Tab Enter", 1},     {"Shift+Tab Enter", 1},
        {"Tab Tab Enter", 0}, {"Tab Space", 1},   {"Esc", -2},          {"F9", -2},
        {"F10", -1},          {"Tab F10", -1},
    };
    // clang-format on
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.keys);
        start_box_machine();
        auto result = run_welcome_box(c.keys);
        EXPECT_EQ(result, c.result);
    }
}

// A field is item 0, so the buttons behind it return 1 and 2 instead of 0 and 1. Enter in the
// field only moves on to the next item, if there is one. The edited text is copied out however the
// box ends, also after Esc.
TEST_F(MsgBoxTest, ResultCodesOfBoxesWithoutButtonsOrWithAField) {
    struct Case {
        const char* what;
        const char* format;
        bool input;
        const char* buttons;
        const char* keys;
        int16_t result;
        const char* text;  // the input buffer afterwards
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"no items: Enter", "Hi", false, nullptr, "Enter", -1, nullptr},
        {"no items: F10", "Hi", false, nullptr, "F10", -1, nullptr},
        {"no items: other keys ignored, then Esc", "Hi", false, nullptr,
         "Tab Shift+Tab \"q\" Alt+Q Esc", -2, nullptr},
        {"no items: F9", "Hi", false, nullptr, "F9", -2, nullptr},
        {"field alone: Enter does not end", "Name|Joe", true, nullptr, "Enter F10", -1, "Joe"},
        {"field alone: Esc", "Name|Joe", true, nullptr, "Enter Esc", -2, "Joe"},
        {"field alone: F9 after typing", "Name|Joe", true, nullptr, "\"y\" F9", -2, "Joey"},
        {"field and buttons: Enter moves to the first button", "Name|Joe", true, " OK | No ",
         "Enter Enter", 1, "Joe"},
        {"field and buttons: second button", "Name|Joe", true, " OK | No ", "Tab Tab Enter", 2,
         "Joe"},
        {"field and buttons: text copied after Esc", "Name|Joe", true, " OK | No ", "\"x\" Esc",
         -2, "Joex"},
        {"field and buttons: editing", "Name|Joe", true, " OK | No ", "Backspace Enter Enter", 1,
         "Jo"},
        {"default second button", "x", false, "One|!Two", "Enter", 1, nullptr},
        {"hot key: Alt+N moves to the second button, not pressing it", "x", false, "&Yes|&No",
         "Alt+N Enter", 1, nullptr},
        {"a plain letter is no hot key", "x", false, "&Yes|&No", "\"n\" Enter", 0, nullptr},
        {"hot key from a button back to the field through its label", "&Name|Joe", true,
         " OK | No ", "Tab Alt+N \"x\" Esc", -2, "Joex"},
        {"field alone: typing goes on after Enter", "Name|Joe", true, nullptr, "Enter \"y\" F10",
         -1, "Joey"},
        // The box is 110 wide: (110 - 12 - 40) / 10 - 1 = 4 characters.
        {"field capacity: W - 12 less the label, minus one", "&Name|", true, " OK ",
         "\"abcdefg\" Esc", -2, "abcd"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_box_machine();
        // The field starts with the last piece of the format and not with what the buffer holds,
        // so "unchanged" must be gone afterwards.
        char input[80] = "unchanged";
        auto result = run_box(
            c.keys, [&] { return msg_box("T", c.format, c.input ? input : nullptr, c.buttons); });
        EXPECT_EQ(result, c.result);
        // Null where the case passes no buffer to msg_box, so there is nothing to compare.
        if (c.text) {
            EXPECT_STREQ(input, c.text);
        }
    }
}

}  // namespace
