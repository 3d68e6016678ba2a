// The dialog manager's set-up, drawing, tear-down and message routing, and
// what a failed set-up leaves behind, with recording items in place of
// controls.
#include <algorithm>
#include <string>
#include <vector>

#include "gfx/gfx_state.h"
#include "platform/platform.h"
#include "support/dialog_recorder.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace {

using zt::DialogTest;
using zt::K_ENTER;
using zt::RECORD_SIZE;

// ---------------------------------------------------------------------------
// Set-up, drawing and tear-down

TEST_F(DialogTest, InitTellsExactlyTheInitialFocusItIsFocused) {
    // The three starts are no focus, the first item and the last one.
    for (int16_t initial : {-1, 0, 2}) {
        SCOPED_TRACE("initial focus " + std::to_string(initial));
        build(3, initial);
        // A leftover value that names none of the three items, so the check after dlg_init shows
        // that the focus is written from initial_focus, even when that is -1.
        dialog.focus = 7;
        EXPECT_EQ(dlg_init(&dialog), 1);
        EXPECT_EQ(dialog.focus, initial);
        std::vector<std::string> want;
        for (int i = 0; i < 3; ++i) {
            // The argument of ITEM_INIT is 1 for the item that will start with the focus and 0 for
            // the others; with -1 all three get 0.
            want.push_back(std::to_string(i) + " INIT " + (i == initial ? "1" : "0"));
        }
        // No FOCUS appears here: dlg_init sets the field, and the item is told later, when
        // dlg_open has drawn the dialog.
        EXPECT_EQ(take_log(), want);
        dlg_close(&dialog);
    }
}

TEST_F(DialogTest, FailedInitStopsAtTheRefusalAndUndoesTheItemsBefore) {
    const zm::HeapStats before = m().heap().stats();
    // The initial focus, item 3, lies beyond the item that refuses, so the INIT messages that are
    // sent all carry 0.
    build(4, 3);
    dialog.private_data = plat_alloc(10);
    script(2).on(ITEM_INIT) = 0;

    EXPECT_EQ(dlg_init(&dialog), 0);
    // Items 0 and 1 are undone in ascending order. Item 2, which refused, gets no DESTROY, and
    // item 3 is never reached.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"0 INIT 0", "1 INIT 0", "2 INIT 0", "0 DESTROY",
                                                    "1 DESTROY"}));
    EXPECT_EQ(dialog.item_count, 0);
    EXPECT_EQ(dialog.focus, -1);
    EXPECT_EQ(dialog.private_data, nullptr);
    // The counts were taken before private_data was allocated, so they match only if that block is
    // released along with the records of items 0 and 1.
    EXPECT_EQ(m().heap().stats().live_blocks, before.live_blocks);
    EXPECT_EQ(m().heap().stats().bytes_in_use, before.bytes_in_use);
}

TEST_F(DialogTest, FailedDialogRunsAsOneWithoutItems) {
    const zm::HeapStats before = m().heap().stats();
    build(3, 0);
    script(1).on(ITEM_INIT) = 0;
    // The flag stays in the array after the failure, but with item_count at 0 Enter must not find
    // this item: it gives DLG_OK below and the log stays empty.
    items[2].flags = ITEM_DEFAULT;
    ASSERT_EQ(dlg_init(&dialog), 0);
    rec.log.clear();
    // Initialised again it has no items, so initial_focus names none of them.
    EXPECT_EQ(dlg_init(&dialog), 1);
    EXPECT_EQ(dialog.focus, -1);

    char text[4] = "abc";
    EXPECT_EQ(dlg_set_item(&dialog, 0, 0, text), 0);
    EXPECT_EQ(dlg_open(&dialog, 100, 40, "T"), 1);
    ASSERT_NE(dialog.window, nullptr);
    EXPECT_EQ(dlg_set_focus(&dialog, 0), 0);
    EXPECT_EQ(dialog.focus, -1);
    EXPECT_EQ(run_one(K_ENTER), DLG_OK);
    EXPECT_EQ(run_one(0x011B), DLG_CANCEL);
    EXPECT_EQ(run_one(0x0F09), DLG_CONTINUE);
    keys("Tab Alt+A F9");
    EXPECT_EQ(dlg_run(&dialog, nullptr), DLG_CANCEL);
    EXPECT_EQ(dlg_get_item(&dialog, 0, 0, text), 0);
    EXPECT_EQ(dlg_close(&dialog), 1);
    EXPECT_EQ(dialog.window, nullptr);

    // The log was cleared after the failed set-up, so this covers the second dlg_init, the open,
    // the keys, the run and the close: no item hears of any of them.
    EXPECT_EQ(take_log(), std::vector<std::string>{});
    EXPECT_EQ(m().heap().stats().live_blocks, before.live_blocks);
    EXPECT_EQ(m().heap().stats().bytes_in_use, before.bytes_in_use);
}

TEST_F(DialogTest, FirstItemRefusingInitLeavesNothingToUndo) {
    build(2, 1);
    script(0).on(ITEM_INIT) = 0;
    EXPECT_EQ(dlg_init(&dialog), 0);
    // The refusing item is not sent DESTROY for its own failed INIT, and no item came before it.
    EXPECT_EQ(take_log(), std::vector<std::string>{"0 INIT 0"});
    EXPECT_EQ(dialog.item_count, 0);
}

TEST_F(DialogTest, OpenDrawsEveryItemThenFocusesTheFocusedOne) {
    build(3, 1);
    ASSERT_EQ(dlg_init(&dialog), 1);
    rec.log.clear();
    EXPECT_EQ(dlg_open(&dialog, 100, 40, "Title"), 1);
    EXPECT_EQ(bracket_depth, 0);
    ASSERT_NE(dialog.window, nullptr);
    const Window& w = *dialog.window;
    EXPECT_EQ(w.style, DLG_WINDOW_STYLE);
    EXPECT_EQ(w.x1, 100);
    EXPECT_EQ(w.y1, 40);
    // The far corner follows from the position passed in: 100 + 300 across and 40 + 100 down.
    EXPECT_EQ(w.x2, 400);
    EXPECT_EQ(w.y2, 140);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"0 DRAW", "1 DRAW", "2 DRAW", "1 FOCUS"}));

    // A second open only redraws, in the same window.
    Window* first = dialog.window;
    EXPECT_EQ(dlg_open(&dialog, 0, 0, nullptr), 1);
    EXPECT_EQ(dialog.window, first);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"0 DRAW", "1 DRAW", "2 DRAW", "1 FOCUS"}));
    close_if_open();
}

// The window and every item are drawn inside one bracket, whatever brackets
// the drawers open themselves: the mirror is re-sent once, at its close.
TEST_F(DialogTest, OpenIsOneDrawingBracket) {
    build(2, 1);
    const char* labels[] = {"&One", "&Two"};
    for (int i = 0; i < 2; ++i) {
        items[i].proc = button_proc;
        items[i].label = labels[i];
        items[i].x = static_cast<int16_t>(10 + 50 * i);
    }
    ASSERT_EQ(dlg_init(&dialog), 1);
    // Marked after dlg_init, so the requests counted below are those of dlg_open alone.
    const size_t from = mark();
    EXPECT_EQ(dlg_open(&dialog, 100, 40, "Title"), 1);
    const std::vector<std::string> requests = zt::requests_of(trace_since(from));
    // A re-send passes the mirror's own pattern; the shadow passes its own.
    const FarAddr own = plat_far(gfx_mirror.pattern, sizeof gfx_mirror.pattern);
    const std::string resent = zt::request(GFX_INT, 0x0100, 0, 0, 0, 0, own.off, 0, own.seg);
    // A button closing a bracket of its own must not re-send the mirror; if it did, the count
    // would rise above one.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), resent), 1);
    // The size is unsigned, so with fewer than two requests the index below would wrap round; the
    // assertion ends the test first.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2], resent) << "only the rule follows the pattern";
    close_if_open();
}

TEST_F(DialogTest, RefusedDrawStopsDrawingButKeepsTheWindowForClose) {
    const auto screen_before = m().screen().bits();
    build(3, 2);
    ASSERT_EQ(dlg_init(&dialog), 1);
    script(1).on(ITEM_DRAW) = 0;
    rec.log.clear();
    EXPECT_EQ(dlg_open(&dialog, 100, 40, nullptr), 0);
    // Item 1 is asked and refuses, so item 2 is not drawn, and it gets no FOCUS either although it
    // is the initial focus.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"0 DRAW", "1 DRAW"}));
    EXPECT_NE(dialog.window, nullptr);
    // The bracket has to be closed on the refusal path too, or later drawing would stay nested in
    // it.
    EXPECT_EQ(bracket_depth, 0);
    EXPECT_EQ(dlg_close(&dialog), 1);
    EXPECT_EQ(dialog.window, nullptr);
    EXPECT_TRUE(m().screen().bits() == screen_before) << "the screen under the window came back";
}

TEST_F(DialogTest, OpenWithoutFocusSendsNoFocus) {
    build(2);
    ASSERT_EQ(dlg_init(&dialog), 1);
    rec.log.clear();
    EXPECT_EQ(dlg_open(&dialog, 100, 40, nullptr), 1);
    EXPECT_EQ(take_log(), (std::vector<std::string>{"0 DRAW", "1 DRAW"}));
    close_if_open();
}

TEST_F(DialogTest, CloseReleasesTheDialogDataWhetherOrNotDestroyCompletes) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "item 1 refuses ITEM_DESTROY" : "every item accepts");
        const zm::HeapStats before = m().heap().stats();
        build(3, 0);
        dialog.private_data = plat_alloc(32);
        // The address is kept so that the heap can still be asked about the block after the close.
        void* block = dialog.private_data;
        start();
        if (refuse) script(1).on(ITEM_DESTROY) = 0;

        EXPECT_EQ(dlg_close(&dialog), refuse ? 0 : 1);
        EXPECT_EQ(dialog.window, nullptr);
        EXPECT_EQ(m().heap().block_size(block), 0u) << "private_data released";
        std::vector<std::string> want = {"0 DESTROY", "1 DESTROY"};
        // The refusing item does get its DESTROY; the walk stops there, so item 2 gets none.
        if (!refuse) want.push_back("2 DESTROY");
        EXPECT_EQ(take_log(), want);
        // Items 1 and 2 keep their records when item 1 refuses.
        const size_t kept = refuse ? 2 : 0;
        EXPECT_EQ(m().heap().stats().live_blocks, before.live_blocks + kept);
        // With a refusal, two records of RECORD_SIZE bytes are left. The 32 bytes of private_data
        // are not among them, since they are released either way.
        EXPECT_EQ(m().heap().stats().bytes_in_use, before.bytes_in_use + kept * RECORD_SIZE);
        // Records left by the refusal are freed by hand, so the next round and the end of the test
        // start from a clean heap. The recorder's marks are reset below because these frees bypass
        // ITEM_DESTROY.
        for (DialogItem& item : items) plat_free(item.private_data);
        rec.holds_record.assign(items.size(), false);
    }
}

// ---------------------------------------------------------------------------
// Routing of the operations

std::vector<std::string>* dialog_log = nullptr;

// A dialog handler is a plain function with no room for a context, so it reaches the log through
// dialog_log, which must be set before the first message is sent. Passing each message on to
// dlg_default_proc keeps the items working and the results unchanged.
int16_t recording_dialog_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog) {
    dialog_log->push_back("DLG " + std::to_string(msg) + " " + std::to_string(arg) +
                          (ptr == nullptr ? " null" : " ptr"));
    return dlg_default_proc(msg, arg, ptr, dialog);
}

TEST_F(DialogTest, OperationsSendOneMessageToTheHandlerOrStraightToTheItem) {
    std::vector<std::string> dialog_messages;
    dialog_log = &dialog_messages;
    build(2);
    dialog.proc = recording_dialog_proc;
    script(1).on(ITEM_SET) = 5;
    script(1).on(ITEM_GET) = 6;
    char value[2] = "v";

    dlg_init(&dialog);
    // The answers 5 and 6 are neither 0 nor 1, so getting them back shows that the item's own
    // result is passed through.
    EXPECT_EQ(dlg_set_item(&dialog, 1, 0, value), 5);
    dlg_open(&dialog, 10, 10, nullptr);
    dlg_set_focus(&dialog, 1);
    EXPECT_EQ(run_one(0x3B00), DLG_IGNORED);
    EXPECT_EQ(dlg_get_item(&dialog, 1, 3, value), 6);
    dlg_close(&dialog);

    // Init, open, focus, key and close arrive as messages 0 to 4. The argument is the target item
    // for the focus and the key code for the key, 0x3B00 being 15104. Setting and getting a value
    // leave no entry, because they go straight to the item.
    EXPECT_EQ(dialog_messages,
              (std::vector<std::string>{"DLG 0 0 null", "DLG 1 0 null", "DLG 2 1 null",
                                        "DLG 3 15104 null", "DLG 4 0 null"}));
    EXPECT_EQ(take_log(), (std::vector<std::string>{"0 INIT 0", "1 INIT 0", "1 SET 0 value",
                                                    "0 DRAW", "1 DRAW", "1 FOCUS", "1 KEY 0x3B00",
                                                    "1 GET 3 value", "0 DESTROY", "1 DESTROY"}));
    // The numbers just outside 0 to 4 are answered with 0.
    EXPECT_EQ(dlg_default_proc(5, 0, nullptr, &dialog), 0);
    EXPECT_EQ(dlg_default_proc(-1, 0, nullptr, &dialog), 0);
    dialog_log = nullptr;
}

}  // namespace
