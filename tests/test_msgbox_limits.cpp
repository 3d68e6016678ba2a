// The message box at its limits: cutting at '|', over-long texts, boxes
// wider than the screen, buffers that cannot be obtained, and the reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/msgbox_fixture.h"

namespace {

using zt::Drawn;
using zt::ItemView;
using zt::MsgBoxTest;

// n bars make n + 1 pieces, empty ones included, up to max; an empty text makes none at all. Thus
// "|" gives two empty pieces and "" gives zero.
TEST_F(MsgBoxTest, SplitBars) {
    struct Case {
        const char* text;
        int16_t max;
        std::vector<std::string> pieces;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"", 10, {}},
        {"a", 10, {"a"}},
        {"a|b", 10, {"a", "b"}},
        {"|", 10, {"", ""}},
        {"||", 10, {"", "", ""}},
        {"a|", 10, {"a", ""}},
        {"|a", 10, {"", "a"}},
        {"a|b|c", 2, {"a", "b"}},
        {"a|b", 0, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" max " + std::to_string(c.max));
        // The cut is made in place, so each case needs a writable copy, and the pieces point into
        // it. The search for bars at the end covers the string's full stored length and does not
        // stop at the terminators written by the cut.
        std::string buffer = c.text;
        char* pieces[10] = {};
        int16_t count = split_bars(pieces, buffer.data(), c.max);
        // Stops on a wrong count, as the loop below indexes the expected pieces by it.
        ASSERT_EQ(count, static_cast<int16_t>(c.pieces.size()));
        for (int16_t i = 0; i < count; ++i) EXPECT_EQ(std::string(pieces[i]), c.pieces[i]);
        // Every bar is cut, also behind the last piece kept.
        EXPECT_EQ(buffer.find('|'), std::string::npos);
    }
    char* pieces[1] = {};
    EXPECT_EQ(split_bars(pieces, nullptr, 1), 0);
}

// The tenth piece is cut to 33 characters, well below the 62 that fit on a line, so the cut seen
// here comes from the buffer and not from the screen's width.
TEST_F(MsgBoxTest, OverlongFormattedTextIsCutAt1023Characters) {
    // Nine pieces of 110 characters, then the tenth from offset 990: only 33
    // of its 50 characters lie within the 1023 that fit.
    std::string text;
    for (int i = 0; i < 9; ++i) text += std::string(109, static_cast<char>('a' + i)) + "|";
    const std::string tenth = "01234567890123456789012345678901234567890123456789";
    text += tenth;
    // Guards the arithmetic above: 9 * 110 + 50 = 1040, which is 17 characters too many.
    ASSERT_EQ(text.size(), 1040u);

    run_box("Enter", [&] { return msg_box(nullptr, "%s", nullptr, " OK ", text.c_str()); });
    std::vector<Drawn> drawn = lines();
    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_EQ(drawn[9].text, tenth.substr(0, 33));
}

// At 10 pixels a character, a line of 62 needs 620 + 12 = 632, and one of 63 would need 642. A
// title needs 8 more than its text: 63 characters give 638, while 64 would give 648 and are held
// at 639. The field with 53 characters needs (5 + 53) * 10 + 60 = 640, one too many.
TEST_F(MsgBoxTest, BoxesWiderThanTheScreenAreKeptOnIt) {
    // The window spans x to x + width inclusive, so a width of 639 at x 0 is
    // the widest whose frame lies whole on the screen.
    struct Case {
        const char* what;
        std::string title;
        std::string format;
        bool input;
        const char* buttons;
        int width;
        std::string shown;  // the first line as drawn
    };
    const std::string c62(62, 'x');
    // clang-format off
    const std::vector<Case> cases = {
        {"a line of 62 characters fits unchanged", "", c62, false, " OK ", 632, c62},
        {"a longer line is cut to 62 characters", "", std::string(80, 'y'), false, " OK ", 632,
         std::string(62, 'y')},
        {"a title of 63 characters fits unchanged", std::string(63, 't'), "x", false, " OK ", 638,
         "x"},
        {"a longer title: the width stops at 639", std::string(64, 't'), "x", false, " OK ", 639,
         "x"},
        {"a row of buttons too wide: the width stops at 639", "", "x", false,
         "aaaaaaaaaaaaaa|bbbbbbbbbbbbbb|cccccccccccccc|dddddddddddddd|eeeeeeeeeeeeee", 639, "x"},
        {"an input field a little too wide: the width stops at 639", "",
         "x|Label|" + std::string(53, 'i'), true, " OK ", 639, "x"},
        {"an input field far too wide: the width stops at 639", "",
         "x|Label|" + std::string(70, 'i'), true, " OK ", 639, "x"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_box_machine();
        char input[80] = "";
        run_box("Esc", [&] {
            // An empty title in the table stands for a null pointer, a box without a title.
            return msg_box(c.title.empty() ? nullptr : c.title.c_str(), c.format.c_str(),
                           c.input ? input : nullptr, c.buttons);
        });
        ASSERT_TRUE(open_box);
        EXPECT_EQ(open_box->dialog.width, c.width);
        // The division rounds down: a width of 639 puts the box at x 0, and 632 at x 4.
        EXPECT_EQ(open_box->window.x1, (640 - c.width) / 2);
        EXPECT_GE(open_box->window.x1, 0);
        EXPECT_LE(open_box->window.x2, 639);
        // The field follows the narrowed box and scrolls: the initial text,
        // untouched, comes back whole.
        if (c.input) {
            // Item 0 is the field whenever there is one; at a width of 639 it is 627 wide.
            EXPECT_EQ(open_box->items[0].width, c.width - 12);
            EXPECT_EQ(input, c.format.substr(c.format.rfind('|') + 1));
        }
        std::vector<Drawn> drawn = lines();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0].text, c.shown);
    }
}

// The formatting buffer is the first block the box asks for. Without it the message is left out,
// but the box still opens and its buttons work.
TEST_F(MsgBoxTest, FormattingBufferNotObtained) {
    const size_t live = m().heap().stats().live_blocks;
    fail_next_alloc();
    auto result = run_welcome_box("Enter");
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(open_box);
    // Title and buttons only: 15 + 19 + 8 rows; the buttons are widest.
    EXPECT_EQ(open_box->dialog.height, 42);
    // 94 + 3 + 74 + 3 for the buttons, plus 8.
    EXPECT_EQ(open_box->dialog.width, 182);
    EXPECT_EQ(open_box->items,
              (std::vector<ItemView>{{4, 4, 94, 15, " Proceed "}, {101, 4, 74, 15, " Abort "}}));
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(m().heap().stats().live_blocks, live);
}

// The argument lets one allocation through, so the second fails: the copy of the captions. The
// message still appears, but with no button to press Enter returns -1. The formatting buffer
// obtained before must be given back all the same.
TEST_F(MsgBoxTest, ButtonCopyNotObtained) {
    const size_t live = m().heap().stats().live_blocks;
    fail_next_alloc(1);
    auto result = run_welcome_box("Enter");
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(open_box);
    EXPECT_EQ(open_box->dialog.item_count, 0);
    EXPECT_EQ(open_box->dialog.initial_focus, -1);
    // Six lines, the title and the borders; the 19 rows for buttons are gone.
    EXPECT_EQ(open_box->dialog.height, 90 + 15 + 8);
    EXPECT_EQ(open_box->dialog.width, 432);
    EXPECT_EQ(lines().size(), 6u);
    EXPECT_EQ(m().heap().stats().live_blocks, live);
}

TEST_F(MsgBoxTest, ResetRestoresTheLoadedRecords) {
    char input[80] = "";
    // A title, a line, a field and two buttons, so that the dialog and several item records hold
    // values the reset has to clear.
    run_box("Esc", [&] { return msg_box("T", "a|b|c", input, "X|Y"); });
    msg_reset();
    EXPECT_EQ(msg_dialog.width, 0);
    EXPECT_EQ(msg_dialog.height, 0);
    EXPECT_EQ(msg_dialog.item_count, 0);
    EXPECT_EQ(msg_dialog.items, nullptr);
    // The procedure goes back to the default one and not to null, unlike the other pointers.
    EXPECT_EQ(msg_dialog.proc, &dlg_default_proc);
    EXPECT_EQ(msg_dialog.window, nullptr);
    EXPECT_EQ(msg_dialog.private_data, nullptr);
    // Inclusive, since there is one record more than there are buttons: record 0 is for the field.
    for (int i = 0; i <= MSG_MAX_BUTTONS; ++i) {
        SCOPED_TRACE(i);
        const DialogItem& item = msg_items[i];
        EXPECT_EQ(item.x, 0);
        EXPECT_EQ(item.width, 0);
        EXPECT_EQ(item.label, nullptr);
        EXPECT_EQ(item.flags, 0u);
        EXPECT_EQ(item.param, nullptr);
        EXPECT_EQ(item.private_data, nullptr);
    }
}

}  // namespace
