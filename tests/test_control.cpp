// What both controls do alike: the answers while the item holds no private
// record, and drawing while the dialog has no window.

#include <gtest/gtest.h>

#include "support/item_fixture.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/edit.h"

namespace {

using namespace zt;

struct ControlCase {
    const char* name;
    ItemProc proc;
    uint16_t private_size;
};

const ControlCase CONTROLS[] = {
    {"button", button_proc, sizeof(ButtonData)},
    {"edit field", edit_proc, sizeof(EditData)},
};

class ControlTest : public ItemTest {
protected:
    void use(const ControlCase& c) {
        item = DialogItem{};
        item.width = -8;
        item.height = 15;
        item.label = "&Go";
        item.proc = c.proc;
        item.private_size = c.private_size;
    }
};

// Never initialised, then destroyed once already: every message answers 0
// and ITEM_DESTROY answers 1, with nothing drawn, taken or released (the
// machine's heap aborts on a second release of a block).
TEST_F(ControlTest, WithoutAPrivateRecordAnswersWithoutTouchingAnything) {
    for (const ControlCase& c : CONTROLS) {
        SCOPED_TRACE(c.name);
        use(c);
        for (bool destroyed : {false, true}) {
            SCOPED_TRACE(destroyed ? "after ITEM_DESTROY" : "never initialised");
            if (destroyed) {
                ASSERT_EQ(send(ITEM_INIT), 1);
                ASSERT_EQ(send(ITEM_DESTROY), 1);
                ASSERT_EQ(item.private_data, nullptr);
            }
            const auto stats = m().heap().stats();
            const size_t at = mark();
            char value[] = "kept";
            char text[] = "new";
            EXPECT_EQ(send(ITEM_DRAW), 0);
            EXPECT_EQ(send(ITEM_SET, 0, text), 0);
            EXPECT_EQ(send_key(0x1C0D), 0);  // Enter
            EXPECT_EQ(send_key(0x2D78), 0);  // x
            EXPECT_EQ(send(ITEM_FOCUS), 0);
            EXPECT_EQ(send(ITEM_BLUR), 0);
            EXPECT_EQ(send(ITEM_GET, 0, value), 0);
            EXPECT_EQ(send(8), 0);
            EXPECT_EQ(send(ITEM_DESTROY), 1);
            EXPECT_STREQ(value, "kept");
            EXPECT_TRUE(trace_since(at).empty());
            EXPECT_EQ(m().heap().stats().allocations, stats.allocations);
            EXPECT_EQ(m().heap().stats().live_blocks, stats.live_blocks);
        }
    }
}

// Focus changes and keys are still taken while the dialog has no window, but
// nothing is drawn; ITEM_DRAW still answers 1.
TEST_F(ControlTest, WithoutAWindowNothingIsDrawn) {
    for (const ControlCase& c : CONTROLS) {
        SCOPED_TRACE(c.name);
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        use(c);
        ASSERT_EQ(send(ITEM_INIT), 1);
        dialog.window = nullptr;
        const size_t at = mark();
        EXPECT_EQ(send(ITEM_DRAW), 1);
        EXPECT_EQ(send(ITEM_FOCUS), 1);
        EXPECT_EQ(send(ITEM_BLUR), 1);
        EXPECT_NE(send_key(0x1C0D), ITEM_KEY_USED);  // Enter: pressed or ignored
        if (c.proc == edit_proc) {
            EXPECT_EQ(send_key(0x2D78), ITEM_KEY_USED);  // x
            EXPECT_STREQ(static_cast<EditData*>(item.private_data)->text, "x");
        }
        EXPECT_TRUE(trace_since(at).empty());
        dialog.window = window;
    }
}

// A redraw goes through the item's own handler, so a handler wrapped around
// the control sees it.
int16_t draws_seen = 0;
ItemProc wrapped = nullptr;
int16_t counting_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog, DialogItem* item) {
    if (msg == ITEM_DRAW) ++draws_seen;
    return wrapped(msg, arg, ptr, dialog, item);
}

TEST_F(ControlTest, RedrawsThroughTheItemsOwnHandler) {
    for (const ControlCase& c : CONTROLS) {
        SCOPED_TRACE(c.name);
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        use(c);
        wrapped = c.proc;
        item.proc = counting_proc;
        ASSERT_EQ(send(ITEM_INIT), 1);
        draws_seen = 0;
        char text[] = "abc";
        send(ITEM_FOCUS);
        send(ITEM_BLUR);
        send(ITEM_SET, 0, text);
        EXPECT_EQ(draws_seen, 3);
    }
}

}  // namespace
