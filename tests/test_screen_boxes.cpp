// Which window waits for the keys, as the displays work it out from the
// screen and the text drawn on it: the one whose frame and shadow show
// whole, and of several the one the latest text went into.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "gfx/gfx_calls.h"
#include "host/display/key_line.h"
#include "host/display/screen_boxes.h"
#include "support/harness.h"
#include "system/keyscript.h"
#include "ui/msgbox.h"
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

// A message box read while it waits: its words, and its buttons' frames
// around their captions, which a pointer's press finds.
TEST_F(ScreenBoxesTest, AWaitingBoxIsReadAsItsTitleLinesAndButtons) {
    std::vector<zh::ScreenBoxes> seen;
    m().on_key_wait = [&](const zm::Screen&) { seen.push_back(read()); };
    keys("Tab Enter");
    EXPECT_EQ(msg_box(" Mark this app as closeable ? ", "|Name: %s||Yes clears the mark.|", nullptr,
                      "  Yes |  No  ", "Filer"),
              1);
    ASSERT_EQ(seen.size(), 2u);
    const zh::ScreenBoxes& first = seen[0];
    EXPECT_EQ(first.title, "Mark this app as closeable ?");
    EXPECT_EQ(first.lines, (std::vector<std::string>{"Name: Filer", "Yes clears the mark."}));
    ASSERT_EQ(first.buttons.size(), 2u);
    EXPECT_EQ(first.buttons[0].caption, "Yes");
    EXPECT_TRUE(first.buttons[0].highlighted);
    EXPECT_EQ(seen[1].buttons[1].caption, "No");
    EXPECT_TRUE(seen[1].buttons[1].highlighted) << "read as drawn last";
    EXPECT_FALSE(seen[1].buttons[0].highlighted);

    const zh::PixelBox yes = first.buttons[0].frame, no = first.buttons[1].frame;
    EXPECT_LT(yes.right, no.left);
    EXPECT_EQ(yes.top, no.top);
    EXPECT_GT(yes.bottom - yes.top, 8);
    for (const auto& [x, y, index] : {std::tuple{yes.left, yes.top, 0},
                                      {yes.right, yes.bottom, 0},
                                      {(no.left + no.right) / 2, (no.top + no.bottom) / 2, 1},
                                      {yes.left - 1, yes.top, -1},
                                      {(yes.right + no.left) / 2, yes.top + 2, -1},
                                      {no.left, no.bottom + 1, -1}})
        EXPECT_EQ(zh::button_at(first, x, y), index) << x << ", " << y;
}

// The keys for a button, from each highlighted one, where Tab goes round
// the buttons (zebfix's boxes) and where it also stops on an edit field.
TEST(AnswerKeys, FewestTabsOrShiftTabsThenEnter) {
    struct Case {
        int count;
        int highlighted;  // -1: none
        size_t target;
        bool buttons_only;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {2, 0, 0, true, {"Enter"}},
        {2, 0, 1, true, {"Tab", "Enter"}},
        {2, 1, 0, true, {"Tab", "Enter"}},
        {3, 1, 0, true, {"Shift+Tab", "Enter"}},
        {3, 0, 2, true, {"Shift+Tab", "Enter"}},
        {3, 0, 2, false, {"Tab", "Tab", "Enter"}},
        {3, 2, 0, false, {"Shift+Tab", "Shift+Tab", "Enter"}},
        {3, -1, 1, false, {"Tab", "Tab", "Enter"}},
        {3, 0, 3, true, {}},
    };
    for (const Case& c : cases) {
        zh::ScreenBoxes boxes;
        for (int i = 0; i < c.count; ++i)
            boxes.buttons.push_back(
                {std::string(1, static_cast<char>('A' + i)), i == c.highlighted});
        zh::BoxKeys keys;
        keys.buttons_only = c.buttons_only;
        EXPECT_EQ(zh::answer_keys(keys, boxes, c.target), c.keys)
            << c.count << " buttons, from " << c.highlighted << " to " << c.target
            << (c.buttons_only ? ", buttons only" : "");
    }
}

// The keys read off the screen answer real boxes with the button chosen.
TEST_F(ScreenBoxesTest, AnswerKeysChooseEachButtonOfARealBox) {
    for (const char* buttons : {" OK ", " Proceed | Abort ", " One | Two | Three "})
        for (int16_t target = 0; target < 3; ++target) {
            std::vector<zh::BoxButton> shown;
            bool answered = false;
            m().on_key_wait = [&](const zm::Screen&) {
                if (answered) return;
                answered = true;
                const zh::ScreenBoxes boxes = read();
                shown = boxes.buttons;
                std::vector<uint16_t> words;
                for (const std::string& name :
                     zh::answer_keys(zh::zebfix_box_keys(false), boxes, target))
                    words.push_back(zm::key_word_for_name(name));
                // No such button: the box is answered as Esc answers it.
                if (words.empty()) words.push_back(zm::key_word_for_name("Esc"));
                m().add_keys(words);
            };
            const int16_t answer = msg_box("Choose", "|Which one?|", nullptr, buttons);
            if (target < static_cast<int16_t>(shown.size())) {
                EXPECT_EQ(answer, target) << buttons;
            }
        }
}

}  // namespace
