// The dialog manager's key handling, driven through the real key loop by key
// scripts, with recording items in place of controls.
#include <string>
#include <utility>
#include <vector>

#include "kbd/keys.h"
#include "support/dialog_recorder.h"
#include "ui/dialog.h"

namespace {

using zt::DialogTest;
using zt::hex4;
using zt::K_ENTER;
using zt::K_SPACE;

// ---------------------------------------------------------------------------
// Keys the dialog answers itself

struct KeyCase {
    uint16_t key;
    int16_t result;
    int16_t focus_after;
    std::vector<std::string> moves;  // messages after the focused item's ITEM_KEY
};

TEST_F(DialogTest, KeysAreReducedByTheirLowByteBeforeTheDialogActs) {
    // Focus on item 1, which ignores every key; no default or cancel item.
    const std::vector<KeyCase> cases = {
        {0x0F09, DLG_CONTINUE, 2, {"1 BLUR", "2 FOCUS"}},  // Tab
        {0x0009, DLG_CONTINUE, 2, {"1 BLUR", "2 FOCUS"}},  // character 9 alone
        {0x4309, DLG_CONTINUE, 2, {"1 BLUR", "2 FOCUS"}},  // F9's scan code, character 9
        {0x0F00, DLG_CONTINUE, 0, {"1 BLUR", "0 FOCUS"}},  // Shift+Tab
        {0x1C0D, DLG_CONTINUE, 2, {"1 BLUR", "2 FOCUS"}},  // Enter, no default: as Tab
        {0xE00D, DLG_CONTINUE, 2, {"1 BLUR", "2 FOCUS"}},  // keypad Enter
        {0x011B, DLG_CANCEL, 1, {}},                       // Esc, no cancel item
        {0x001B, DLG_CANCEL, 1, {}},
        {0x4300, DLG_CANCEL, 1, {}},                       // F9
        {0x4400, DLG_OK, 1, {}},                           // F10
        {0x4344, DLG_IGNORED, 1, {}},                      // 'D' on F9's scan code is just 'D'
        {0x3B00, DLG_IGNORED, 1, {}},                      // F1
        {0x1E00, DLG_CONTINUE, 0, {"1 BLUR", "0 FOCUS"}},  // Alt+A: "&Alpha"
        {0x3000, DLG_CONTINUE, 1, {"1 BLUR", "1 FOCUS"}},  // Alt+B: "&beta", itself
        {0x2600, DLG_CONTINUE, 2, {"1 BLUR", "2 FOCUS"}},  // Alt+L: "x&Lima"
        {0x1E61, DLG_IGNORED, 1, {}},                      // plain 'a'
        {0x2E00, DLG_IGNORED, 1, {}},                      // Alt+C: no label has it
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE("key " + hex4(c.key));
        build(3, 1);
        items[0].label = "&Alpha";
        items[1].label = "&beta";
        items[2].label = "x&Lima";
        start();
        EXPECT_EQ(run_one(c.key), c.result);
        EXPECT_EQ(dialog.focus, c.focus_after);
        std::vector<std::string> want = {"1 KEY " + hex4(c.key)};
        want.insert(want.end(), c.moves.begin(), c.moves.end());
        EXPECT_EQ(take_log(), want);
        close_if_open();
    }
}

TEST_F(DialogTest, DialogWithoutItemsAnswersOnlyAcceptAndCancel) {
    const std::vector<std::pair<uint16_t, int16_t>> cases = {
        {K_ENTER, DLG_OK},     {0x4400, DLG_OK},       {0x011B, DLG_CANCEL},
        {0x4300, DLG_CANCEL},  {0x0F09, DLG_CONTINUE}, {0x0F00, DLG_CONTINUE},
        {0x2D78, DLG_IGNORED}, {0x2D00, DLG_IGNORED},
    };
    build(0);
    start();
    for (auto [key, result] : cases) {
        SCOPED_TRACE("key " + hex4(key));
        EXPECT_EQ(run_one(key), result);
        EXPECT_EQ(dialog.focus, -1);
    }
    EXPECT_EQ(take_log(), std::vector<std::string>{});
    EXPECT_EQ(dlg_close(&dialog), 1);
}

// ---------------------------------------------------------------------------
// The focused item's answer

TEST_F(DialogTest, FocusedItemAnswerDecidesBeforeTheDialogLooksAtTheKey) {
    // F10 goes to the focused item 1 first; only when it ignores F10 does
    // the dialog accept.
    const std::vector<std::pair<int16_t, int16_t>> cases = {
        {ITEM_KEY_ACTIVATE, 1},
        {ITEM_KEY_SELECT, DLG_CONTINUE},
        {ITEM_KEY_USED, DLG_CONTINUE},
        {7, DLG_CONTINUE},
        {-1, DLG_CONTINUE},
        {ITEM_KEY_IGNORED, DLG_OK},
    };
    for (auto [answer, result] : cases) {
        SCOPED_TRACE("item answers " + std::to_string(answer));
        build(3, 1);
        start();
        script(1).key_answers[0x4400] = answer;
        EXPECT_EQ(run_one(0x4400), result);
        EXPECT_EQ(dialog.focus, 1);
        EXPECT_EQ(take_log(), std::vector<std::string>{"1 KEY 0x4400"});
        close_if_open();
    }
}

TEST_F(DialogTest, SelectingInAGroupSetsEveryOtherItemOfThatGroup) {
    build(6, 3);
    const uint32_t groups[] = {1, 1, 2, 1, 0, 1 | ITEM_DEFAULT};
    for (int i = 0; i < 6; ++i) items[static_cast<size_t>(i)].flags = groups[i];
    start();
    script(3).key_answers[K_SPACE] = ITEM_KEY_SELECT;
    script(4).key_answers[K_SPACE] = ITEM_KEY_SELECT;
    // Refusals do not stop the selection: every other item of the group is set.
    script(0).on(ITEM_SET) = 0;
    script(1).on(ITEM_SET) = 0;

    EXPECT_EQ(run_one(K_SPACE), DLG_CONTINUE);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"3 KEY 0x3920", "0 SET 1 null", "1 SET 1 null",
                                                    "5 SET 1 null"}));

    ASSERT_EQ(dlg_set_focus(&dialog, 4), 1);
    rec.log.clear();
    EXPECT_EQ(run_one(K_SPACE), DLG_CONTINUE);  // group 0 selects nothing
    EXPECT_EQ(take_log(), std::vector<std::string>{"4 KEY 0x3920"});
    close_if_open();
}

// ---------------------------------------------------------------------------
// Enter and Esc search

// Items: 0 ignores Enter (as an edit field does); 1, 2 and 3 are pressed by
// Enter (as push buttons are).
struct SearchCase {
    const char* what;
    uint16_t key;
    int16_t focus;
    std::vector<int> defaults;
    std::vector<int> cancels;
    int16_t refusing;   // item that refuses ITEM_FOCUS, or -1
    bool blur_refused;  // the focused item keeps the focus
    int16_t result;     // one key with a destination
    int16_t focus_after;
    bool enter_queued;
};

TEST_F(DialogTest, EnterAndEscFocusTheDefaultOrCancelItemAndQueueAnEnter) {
    constexpr uint16_t ENTER = K_ENTER;
    constexpr uint16_t ESC = 0x011B;
    // clang-format off
    const std::vector<SearchCase> cases = {
        {"Enter, default 2",       ENTER, 0,  {2},    {},     -1, false, DLG_CONTINUE, 2, true},
        {"Enter, lowest default",  ENTER, 0,  {3, 2}, {},     -1, false, DLG_CONTINUE, 2, true},
        {"Enter on a button",      ENTER, 1,  {2},    {},     -1, false, 1,            1, false},
        {"Enter, no focus",        ENTER, -1, {3},    {},     -1, false, DLG_CONTINUE, 3, true},
        {"Enter, default refuses", ENTER, 0,  {2},    {},     2,  false, DLG_IGNORED,  0, false},
        {"Enter, blur refused",    ENTER, 0,  {2},    {},     -1, true,  DLG_IGNORED,  0, false},
        {"Esc, cancel 3",          ESC,   0,  {2},    {3},    -1, false, DLG_CONTINUE, 3, true},
        {"Esc, cancel focused",    ESC,   1,  {},     {1, 3}, -1, false, DLG_CONTINUE, 1, true},
        {"Esc, no cancel item",    ESC,   0,  {2},    {},     -1, false, DLG_CANCEL,   0, false},
        {"Esc, cancel refuses",    ESC,   0,  {},     {1},    1,  false, DLG_IGNORED,  0, false},
    };
    // clang-format on
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto setup = [&] {
            // Start from an empty queue and keyboard: a loop that ended early
            // leaves its F9 behind.
            key_queue_reset();
            while (m().keys_left() > 0) key_get();
            build(4, c.focus);
            for (int i : c.defaults) items[static_cast<size_t>(i)].flags |= ITEM_DEFAULT;
            for (int i : c.cancels) items[static_cast<size_t>(i)].flags |= ITEM_CANCEL;
            start();
            for (int i = 1; i < 4; ++i) {
                script(i).key_answers[K_ENTER] = ITEM_KEY_ACTIVATE;
                script(i).key_answers[KEY_ENTER] = ITEM_KEY_ACTIVATE;
            }
            if (c.refusing >= 0) script(c.refusing).on(ITEM_FOCUS) = 0;
            if (c.blur_refused) script(c.focus).on(ITEM_BLUR) = 0;
        };

        // The key word read after the key shows whether an Enter was queued
        // (13) or the keyboard comes next (F1).
        setup();
        EXPECT_EQ(run_one(c.key), c.result);
        EXPECT_EQ(dialog.focus, c.focus_after);
        keys("F1");
        if (c.enter_queued) {
            EXPECT_EQ(key_get(), KEY_ENTER);
        }
        EXPECT_EQ(key_get(), 0x3B00);
        close_if_open();

        // Without a destination a queued Enter presses the item that now has
        // the focus after the one key press; a key that does not end the
        // dialog leaves it to the F9 behind.
        const bool ends = c.enter_queued || c.result >= DLG_CANCEL;
        int16_t loop_result = DLG_CANCEL;
        if (c.enter_queued) {
            loop_result = c.focus_after;
        } else if (ends) {
            loop_result = c.result;
        }
        setup();
        keys(hex4(c.key) + " F9");
        EXPECT_EQ(dlg_run(&dialog, nullptr), loop_result);
        EXPECT_EQ(m().keys_left(), ends ? 1u : 0u);
        close_if_open();
    }
}

TEST_F(DialogTest, QueuedEnterGoesToTheDefaultItemAsAPlainEnter) {
    build(3, 0);
    items[2].flags = ITEM_DEFAULT;
    start();
    script(2).key_answers[KEY_ENTER] = ITEM_KEY_ACTIVATE;
    keys("Enter");
    EXPECT_EQ(dlg_run(&dialog, nullptr), 2);
    EXPECT_EQ(m().keys_left(), 0u);
    EXPECT_EQ(take_log(),
              (std::vector<std::string>{"0 KEY 0x1C0D", "0 BLUR", "2 FOCUS", "2 KEY 0x000D"}));
    close_if_open();
}

// ---------------------------------------------------------------------------
// Hot keys

TEST_F(DialogTest, HotKeysMatchTheLetterAfterTheFirstAmpersandInEitherCase) {
    const char* const labels[] = {"&Yes",   "&no", "a&b&l", nullptr, "plain",
                                  "x&Lima", "&1",  "end&",  "&Last"};
    struct HotCase {
        uint16_t key;
        int16_t result;
        int16_t focus_after;
    };
    const std::vector<HotCase> cases = {
        {0x1500, DLG_CONTINUE, 0},  // Alt+Y
        {0x3100, DLG_CONTINUE, 1},  // Alt+N finds "&no"
        {0x3000, DLG_CONTINUE, 2},  // Alt+B: only the first '&' counts
        {0x2600, DLG_CONTINUE, 5},  // Alt+L: the first by index, not "a&b&l"
        {0x266C, DLG_IGNORED, -1},  // plain 'l'
        {0x264C, DLG_IGNORED, -1},  // plain 'L'
        {0x1900, DLG_IGNORED, -1},  // Alt+P: "plain" has no '&'
        {0x2C00, DLG_IGNORED, -1},  // Alt+Z
    };
    for (const HotCase& c : cases) {
        SCOPED_TRACE("key " + hex4(c.key));
        build(9);
        for (int i = 0; i < 9; ++i) items[static_cast<size_t>(i)].label = labels[i];
        start();
        EXPECT_EQ(run_one(c.key), c.result);
        EXPECT_EQ(dialog.focus, c.focus_after);
        // The item is focused, never pressed.
        std::vector<std::string> want;
        if (c.focus_after >= 0) want.push_back(std::to_string(c.focus_after) + " FOCUS");
        EXPECT_EQ(take_log(), want);
        close_if_open();
    }
}

TEST_F(DialogTest, AmpersandBeforeANonLetterMatchesOnlyKeyWordZero) {
    build(4);
    items[0].label = "none";
    items[1].label = "&1";
    items[2].label = "end&";
    start();
    EXPECT_EQ(dialog.proc(DLG_KEY, 0, nullptr, &dialog), DLG_CONTINUE);
    EXPECT_EQ(dialog.focus, 1);
    close_if_open();
}

// The search ends at the first matching item, also when the move to it
// fails: a later item with the same hot key is not tried.
TEST_F(DialogTest, RefusedHotKeyMoveLeavesTheFocus) {
    build(4, 0);
    items[2].label = "&Go";
    items[3].label = "&go";
    start();
    script(2).on(ITEM_FOCUS) = 0;
    EXPECT_EQ(run_one(0x2200), DLG_IGNORED);  // Alt+G
    EXPECT_EQ(dialog.focus, 0);
    EXPECT_EQ(take_log(),
              (std::vector<std::string>{"0 KEY 0x2200", "0 BLUR", "2 FOCUS", "0 FOCUS"}));

    script(2).on(ITEM_FOCUS) = 1;
    script(0).on(ITEM_BLUR) = 0;
    EXPECT_EQ(run_one(0x2200), DLG_IGNORED);
    EXPECT_EQ(dialog.focus, 0);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"0 KEY 0x2200", "0 BLUR"}));
    close_if_open();
}

// ---------------------------------------------------------------------------
// The key loop

TEST_F(DialogTest, RunWithoutDestinationReadsUntilAnEndingResult) {
    build(3);
    items[1].label = "&Quit";
    start();
    script(2).key_answers[K_SPACE] = ITEM_KEY_ACTIVATE;
    keys("Tab \"x\" Alt+Q Tab F1 Space Tab");
    EXPECT_EQ(dlg_run(&dialog, nullptr), 2);
    EXPECT_EQ(m().keys_left(), 1u);
    keys("F10");
    EXPECT_EQ(dlg_run(&dialog, nullptr), DLG_OK);  // the loop may be entered again
    EXPECT_EQ(m().keys_left(), 0u);
    close_if_open();
}

}  // namespace
