// Which window waits for the keys, as the displays work it out from the
// screen and the text drawn on it: the one whose frame and shadow show
// whole, and of several the one the latest text went into.
#include <gtest/gtest.h>

#include "gfx/gfx_calls.h"
#include "host/display/screen_boxes.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

class ScreenBoxesTest : public zt::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m().keep_texts(true);
        start_library();
    }
    zh::ScreenBoxes read() { return zh::read_screen_boxes(m().screen(), m().drawn_texts()); }
};

constexpr uint16_t FRAMED = WIN_SAVE | WIN_SHADOW | 2;

// A window's frame with its shadow: 6 pixels right, 4 below.
zh::PixelBox with_shadow(int x1, int y1, int x2, int y2) { return {x1, y1, x2 + 6, y2 + 4}; }

TEST_F(ScreenBoxesTest, TheWindowOnTopWaitsAndTheOneBelowAfterItCloses) {
    Window* lower = win_open(FRAMED, 50, 40, 300, 150, "First");
    gfx_text(70, 110, "Lower");
    EXPECT_EQ(read().focused, with_shadow(50, 40, 300, 150));

    Window* upper = win_open(FRAMED, 200, 100, 450, 180, "Second");
    const zh::ScreenBoxes both = read();
    EXPECT_EQ(both.focused, with_shadow(200, 100, 450, 180));
    EXPECT_EQ(both.drawn, (zh::PixelBox{50, 40, 456, 184}));

    win_close(upper);
    EXPECT_EQ(read().focused, with_shadow(50, 40, 300, 150));
    win_close(lower);
    EXPECT_TRUE(read().focused.empty());
    EXPECT_TRUE(read().drawn.empty());
}

TEST_F(ScreenBoxesTest, OfTwoWholeWindowsTheOneDrawnIntoLastWaits) {
    win_open(FRAMED, 10, 20, 200, 120, "Left");
    win_open(FRAMED, 300, 20, 600, 120, "Right");
    gfx_text(30, 60, "Left again");
    EXPECT_EQ(read().focused, with_shadow(10, 20, 200, 120));
    gfx_text(320, 60, "Right again");
    EXPECT_EQ(read().focused, with_shadow(300, 20, 600, 120));
}

TEST_F(ScreenBoxesTest, AFrameWithoutShadowIsNoWindow) {
    win_open(WIN_SAVE | 2, 50, 40, 300, 150, "Plain");
    const zh::ScreenBoxes boxes = read();
    EXPECT_TRUE(boxes.focused.empty());
    EXPECT_EQ(boxes.drawn, (zh::PixelBox{50, 40, 300, 150}));
}

}  // namespace
