// The push button: its face in the trace and on the screen, its keys, its
// override label and the heap it holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/draw_trace.h"
#include "support/item_fixture.h"
#include "ui/button.h"
#include "ui/dialog.h"

namespace {

using namespace zt;

class ButtonTest : public ItemTest {
protected:
    uint16_t font_param = 0;

    // A button at item position (10, 20): on the screen it starts at (110, 70).
    void init(int16_t width = 40, int16_t height = 15, const char* label = "&Yes",
              int16_t focused = 0) {
        item.x = 10;
        item.y = 20;
        item.width = width;
        item.height = height;
        item.label = label;
        item.proc = button_proc;
        ASSERT_EQ(send(ITEM_INIT, focused), 1);
    }
    ButtonData* data() { return static_cast<ButtonData*>(item.private_data); }
};

struct FaceCase {
    const char* name;
    uint16_t font;  // 0: no param
    bool focused;
    int16_t width, height;
    const char* label;
    int16_t right, bottom;   // frame's far corner
    int16_t text_x, text_y;  // where the label is drawn
    int16_t underline_y;     // row of the hot-key underline
    int16_t underline_w;     // one cell
};

// Frame, face and label, request by request. The fill box and the label's
// text drawing each close an outermost bracket and so re-send the mirror.
TEST_F(ButtonTest, DrawsFrameFaceAndCentredLabel) {
    const FaceCase cases[] = {
        {"unfocused", 0, false, 40, 15, "&Yes", 149, 84, 115, 72, 83, 10},
        {"focused", 0, true, 40, 15, "&Yes", 149, 84, 115, 72, 83, 10},
        {"small font", 0x0808, false, 40, 15, "&Yes", 149, 84, 118, 73, 81, 8},
        // (25 - 30) / 2 = -2 and (8 - 11) / 2 = -1: truncation toward zero.
        {"label wider and taller", 0, false, 25, 8, "&ABC", 134, 77, 108, 69, 80, 10},
        // Centred by the font's height 11, not its width 10: (16 - 11) / 2 = 2.
        {"height 16", 0, false, 40, 16, "&Yes", 149, 85, 115, 72, 83, 10},
        // 16-bit differences: -32768 - 20 wraps to 32748, half of it 16374.
        {"extreme width", 0, false, -32768, 15, "&Go", -32659, 84, 16484, 72, 83, 10},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        font_param = c.font;
        item.param = c.font != 0 ? &font_param : nullptr;
        init(c.width, c.height, c.label, c.focused ? 1 : 0);
        const uint16_t font = c.font != 0 ? c.font : 0x0A0B;

        GfxState s = mirror();
        std::vector<std::string> want = {gfx::color(1), gfx::rule(0)};
        gfx::rect(want, 110, 70, c.right, c.bottom, 0);
        want.push_back(gfx::color(c.focused ? 1 : 0));
        want.push_back(gfx::rule(0));
        gfx::rect(want, 111, 71, static_cast<int16_t>(c.right - 1),
                  static_cast<int16_t>(c.bottom - 1), 1);
        want.push_back(gfx::color(1));
        s.pen_x = 111, s.pen_y = 71, s.color = 1, s.rule = 0;
        gfx::resend(want, s);
        want.push_back(gfx::rule(3));
        gfx::font(want, font);
        want.push_back(gfx::text(c.text_x, c.text_y));
        s.rule = 3, s.font = font;
        gfx::resend(want, s);
        gfx::line(want, c.text_x, c.underline_y, static_cast<int16_t>(c.text_x + c.underline_w - 1),
                  c.underline_y);

        const size_t at = mark();
        EXPECT_EQ(send(ITEM_DRAW), 1);
        EXPECT_TRUE(lines_match(want, requests_of(trace_since(at))));
        EXPECT_EQ(texts_since(at), std::vector<std::string>{c.label + 1});
        EXPECT_EQ(gfx_mirror.rule, 3);
        EXPECT_EQ(gfx_mirror.color, 1);
        EXPECT_EQ(gfx_mirror.font, font);
    }
}

// A label of '&' and a space leaves only its underline on the screen, so the
// faces can be compared pixel for pixel whatever the glyphs look like.
TEST_F(ButtonTest, FacesOnTheScreen) {
    init(14, 15, "& ");
    send(ITEM_DRAW);
    EXPECT_TRUE(grids_equal(grid(R"(
        ................
        .##############.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#............#.
        .#.##########.#.
        .##############.
        ................
    )"),
                            region(109, 69, 124, 85)));

    // The focused face is filled and its label inverts the fill.
    EXPECT_EQ(send(ITEM_FOCUS), 1);
    EXPECT_EQ(data()->focused, 1);
    EXPECT_TRUE(grids_equal(grid(R"(
        ................
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##############.
        .##..........##.
        .##############.
        ................
    )"),
                            region(109, 69, 124, 85)));

    EXPECT_EQ(send(ITEM_BLUR), 1);
    EXPECT_EQ(data()->focused, 0);
    EXPECT_EQ(region(111, 71, 122, 82).find('#'), std::string::npos);
}

TEST_F(ButtonTest, WithoutAnyLabelDrawsFrameAndFaceOnly) {
    init(40, 15, nullptr, 1);
    GfxState s = mirror();
    std::vector<std::string> want = {gfx::color(1), gfx::rule(0)};
    gfx::rect(want, 110, 70, 149, 84, 0);
    gfx::append(want, {gfx::color(1), gfx::rule(0)});
    gfx::rect(want, 111, 71, 148, 83, 1);
    want.push_back(gfx::color(1));
    s.pen_x = 111, s.pen_y = 71, s.color = 1, s.rule = 0;
    gfx::resend(want, s);

    const size_t at = mark();
    EXPECT_EQ(send(ITEM_DRAW), 1);
    EXPECT_TRUE(lines_match(want, requests_of(trace_since(at))));
    EXPECT_EQ(gfx_mirror.rule, 0);
}

TEST_F(ButtonTest, InitTakesFontAndFocusAndFailsWithoutMemory) {
    font_param = 0x0808;
    item.param = &font_param;
    init(40, 15, "&Yes", 1);
    EXPECT_EQ(data()->font, 0x0808);
    EXPECT_EQ(data()->focused, 1);
    EXPECT_EQ(data()->override_label, nullptr);
    send(ITEM_DESTROY);

    const size_t bytes = m().heap().stats().bytes_in_use;
    fail_next_alloc();
    EXPECT_EQ(send(ITEM_INIT, 0), 0);
    EXPECT_EQ(item.private_data, nullptr);
    EXPECT_EQ(m().heap().stats().bytes_in_use, bytes);
}

TEST_F(ButtonTest, EnterAndSpacePressOtherKeysPassThrough) {
    init();
    struct KeyCase {
        uint16_t key;
        int16_t result;
    };
    const KeyCase cases[] = {
        {0x1C0D, ITEM_KEY_ACTIVATE},  // Enter
        {0x3920, ITEM_KEY_ACTIVATE},  // Space
        {0x320D, ITEM_KEY_ACTIVATE},  // Ctrl+M: character 13
        {0x0020, ITEM_KEY_ACTIVATE},  // character 32 without a scan code
        {0x0F09, ITEM_KEY_IGNORED},   // Tab
        {0x0F00, ITEM_KEY_IGNORED},   // Shift+Tab
        {0x011B, ITEM_KEY_IGNORED},   // Esc
        {0x4300, ITEM_KEY_IGNORED},   // F9
        {0x4400, ITEM_KEY_IGNORED},   // F10
        {0x1579, ITEM_KEY_IGNORED},   // y
        {0x1500, ITEM_KEY_IGNORED},   // Alt+Y
        {0x0D00, ITEM_KEY_IGNORED},   // scan code 13, no character
        {0x2000, ITEM_KEY_IGNORED},   // scan code 32, no character
    };
    for (const KeyCase& c : cases) {
        const size_t at = mark();
        EXPECT_EQ(send_key(c.key), c.result) << std::hex << "key " << c.key;
        EXPECT_TRUE(trace_since(at).empty()) << std::hex << "key " << c.key;
    }
}

TEST_F(ButtonTest, OverrideLabelIsCopiedAndShown) {
    init();
    const size_t bytes = m().heap().stats().bytes_in_use;

    // Before the window is open the copy is only stored.
    dialog.window = nullptr;
    char first[] = "No";
    size_t at = mark();
    EXPECT_EQ(send(ITEM_SET, 0, first), 1);
    EXPECT_TRUE(trace_since(at).empty());
    ASSERT_NE(data()->override_label, nullptr);
    EXPECT_NE(data()->override_label, first);
    EXPECT_STREQ(data()->override_label, "No");
    EXPECT_EQ(m().heap().stats().bytes_in_use, bytes + 3);

    dialog.window = window;
    first[0] = 'X';  // the button keeps its own copy
    at = mark();
    send(ITEM_DRAW);
    EXPECT_EQ(texts_since(at), std::vector<std::string>{"No"});

    // With the window open it redraws at once; the first copy is released.
    char second[] = "&Again";
    at = mark();
    EXPECT_EQ(send(ITEM_SET, 0, second), 1);
    EXPECT_EQ(texts_since(at), std::vector<std::string>{"Again"});
    EXPECT_EQ(m().heap().stats().bytes_in_use, bytes + 7);

    // Group selection's kind 1 is refused and changes nothing.
    char* kept = data()->override_label;
    at = mark();
    EXPECT_EQ(send(ITEM_SET, 1, nullptr), 0);
    EXPECT_TRUE(trace_since(at).empty());
    EXPECT_EQ(data()->override_label, kept);

    send(ITEM_DESTROY);
    EXPECT_EQ(item.private_data, nullptr);
    EXPECT_EQ(m().heap().stats().bytes_in_use, bytes - sizeof(ButtonData));
}

TEST_F(ButtonTest, FailedOverrideCopyShowsTheOwnLabelAgain) {
    init();
    const size_t bytes = m().heap().stats().bytes_in_use;
    char first[] = "First";
    send(ITEM_SET, 0, first);

    fail_next_alloc();
    char second[] = "Second";
    const size_t at = mark();
    EXPECT_EQ(send(ITEM_SET, 0, second), 1);
    EXPECT_EQ(data()->override_label, nullptr);
    EXPECT_EQ(texts_since(at), std::vector<std::string>{"Yes"});
    EXPECT_EQ(m().heap().stats().bytes_in_use, bytes);
}

TEST_F(ButtonTest, HasNoValueAndAnswersUnknownMessagesWithZero) {
    init();
    int16_t value = 77;
    for (int16_t kind : {0, 1, 2}) EXPECT_EQ(send(ITEM_GET, kind, &value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(send(8), 0);
    EXPECT_EQ(send(-1), 0);
}

}  // namespace
