// The edit field's drawing: the order of its requests, the scrolled text,
// the clearing, the dotted frame and the cursor on the screen, and when it
// redraws.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/edit_fixture.h"

namespace {

using namespace zt;

// Ten cells, capacity 20, a text of 15: the end shows, the cursor in the
// tenth cell; Home and End scroll to either end.
TEST_F(EditTest, LongTextScrollsWithHomeAndEnd) {
    init_text(-10, "", 20, 1);
    size_t at = mark();
    EXPECT_EQ(set_text("abcdefghijklmno"), 1);
    EXPECT_EQ(data()->cursor, 15);
    EXPECT_EQ(data()->first_visible, 6);
    std::vector<std::string> requests = requests_of(trace_since(at));
    EXPECT_EQ(texts_since(at), std::vector<std::string>{"ghijklmno"});
    // Nine characters fill 104..193; the rest of the area is cleared and the
    // cursor inverts the tenth cell.
    std::vector<std::string> tail;
    gfx::append(tail, {gfx::color(0)});
    gfx::rect(tail, 194, 60, 203, 70, 1);
    gfx::append(tail, {gfx::color(1), gfx::rule(3), gfx::color(1)});
    gfx::rect(tail, 194, 60, 203, 70, 1);
    tail.push_back(gfx::rule(0));
    ASSERT_GE(requests.size(), tail.size() + 7);
    EXPECT_TRUE(lines_match(
        tail, {requests.end() - 7 - static_cast<long>(tail.size()), requests.end() - 7}));

    at = mark();
    EXPECT_EQ(send_key(K_HOME), ITEM_KEY_USED);
    EXPECT_EQ(data()->cursor, 0);
    EXPECT_EQ(data()->first_visible, 0);
    EXPECT_EQ(texts_since(at), std::vector<std::string>{"abcdefghij"});

    EXPECT_EQ(send_key(K_END), ITEM_KEY_USED);
    EXPECT_EQ(data()->cursor, 15);
    EXPECT_EQ(data()->first_visible, 6);
}

// The clearing right of the text measures the whole rest of the text, not
// the part that fits: a 105-pixel area shows ten cells and never clears its
// last 5 pixels while more text follows.
TEST_F(EditTest, ClearsOnlyWhenTheRestOfTheTextIsShorter) {
    init_text(105, "abcdefghijkl", 20);
    EXPECT_EQ(data()->first_visible, 3);
    auto clears = [&](uint16_t key) {
        const size_t at = mark();
        send_key(key);
        const auto requests = requests_of(trace_since(at));
        return std::find(requests.begin(), requests.end(), gfx::color(0)) != requests.end();
    };
    EXPECT_FALSE(clears(K_HOME));  // 12 characters from the first: 120 pixels
    EXPECT_TRUE(clears(K_END));    // 9 from the fourth: 90 pixels
}

// Label, dotted frame, text, clearing and cursor, request by request.
TEST_F(EditTest, DrawsInOrder) {
    struct DrawCase {
        const char* name;
        int16_t focused;
        bool overwrite;
        int16_t cursor_top;
    };
    const DrawCase cases[] = {
        {"unfocused", 0, false, 0},
        {"insert", 1, false, 60},
        {"overwrite", 1, true, 65},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        edit_spec = EditSpec{"abc", 20, 0x0A0B};
        init(-8, "&Name", true, c.focused);
        data()->insert_mode = c.overwrite ? 0 : 1;

        // X = 104, label 40 wide: the text area runs from 144 to 223.
        GfxState s = mirror();
        std::vector<std::string> want = {gfx::rule(8)};
        gfx::font(want, 0x0A0B);
        want.push_back(gfx::text(104, 60));
        s.rule = 8, s.font = 0x0A0B;
        gfx::resend(want, s);
        gfx::line(want, 104, 71, 113, 71);
        gfx::append(want, {gfx::line_style(0xAAAA), gfx::color(1)});
        gfx::rect(want, 142, 58, 225, 72, 0);
        want.push_back(gfx::line_style(0xFFFF));
        want.push_back(gfx::rule(8));
        gfx::font(want, 0x0A0B);
        want.push_back(gfx::text(144, 60));
        s.pen_x = 142, s.pen_y = 58, s.color = 1, s.line_style = 0xFFFF;
        gfx::resend(want, s);
        want.push_back(gfx::color(0));
        gfx::rect(want, 174, 60, 223, 70, 1);
        want.push_back(gfx::color(1));
        if (c.focused) {
            gfx::append(want, {gfx::rule(3), gfx::color(1)});
            gfx::rect(want, 174, c.cursor_top, 183, 70, 1);
            want.push_back(gfx::rule(0));
            s.pen_x = 174, s.pen_y = c.cursor_top, s.rule = 0;
            gfx::resend(want, s);
        }

        const size_t at = mark();
        EXPECT_EQ(send(ITEM_DRAW), 1);
        EXPECT_TRUE(lines_match(want, requests_of(trace_since(at))));
        EXPECT_EQ(texts_since(at), (std::vector<std::string>{"Name", "abc"}));
        EXPECT_EQ(gfx_mirror.line_style, 0xFFFF);
        EXPECT_EQ(gfx_mirror.color, 1);
        EXPECT_EQ(gfx_mirror.rule, c.focused ? 0 : 8);
    }
}

// g with the rectangle (x1, y1)-(x2, y2), relative to the grid, inverted.
std::string inverted(std::string g, int x1, int y1, int x2, int y2) {
    const size_t row = g.find('\n') + 1;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            char& p = g[static_cast<size_t>(y) * row + static_cast<size_t>(x)];
            p = p == '#' ? '.' : '#';
        }
    }
    return g;
}

// The cursor inverts exactly its cell, whole in insert mode and the lower
// half in overwrite mode, on whatever the glyphs drew.
TEST_F(EditTest, CursorOnTheScreen) {
    init_text(-6, "ab", 10);
    // The area (104, 60)-(163, 70) starts dark so the clearing shows.
    gfx_fill_box(104, 60, 163, 70, 1);
    send(ITEM_DRAW);
    const std::string plain = region(104, 60, 163, 70);
    // Right of the two characters the area is cleared; no cursor without focus.
    EXPECT_EQ(region(124, 60, 163, 70).find('#'), std::string::npos);
    EXPECT_NE(region(104, 60, 123, 70).find('#'), std::string::npos);

    send(ITEM_FOCUS);
    EXPECT_TRUE(grids_equal(inverted(plain, 20, 0, 29, 10), region(104, 60, 163, 70)));
    send_key(K_HOME);
    EXPECT_TRUE(grids_equal(inverted(plain, 0, 0, 9, 10), region(104, 60, 163, 70)));
    send_key(K_INSERT);
    EXPECT_TRUE(grids_equal(inverted(plain, 0, 5, 9, 10), region(104, 60, 163, 70)));
    send_key(K_END);
    EXPECT_TRUE(grids_equal(inverted(plain, 20, 5, 29, 10), region(104, 60, 163, 70)));
    send(ITEM_BLUR);
    EXPECT_TRUE(grids_equal(plain, region(104, 60, 163, 70)));
}

// The frame is dotted, 2 pixels outside the area, with a clear gap between:
// style AAAAh draws every other pixel of each edge, from the first one of the
// top and bottom rows and from the row under the top on both sides.
TEST_F(EditTest, DottedFrameAroundTheArea) {
    init_text(-6, "", 10);
    send(ITEM_DRAW);
    const int width = 64, height = 15;  // (102, 58)-(165, 72)
    std::string want;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool edge_row = y == 0 || y == height - 1;
            const bool side = x == 0 || x == width - 1;
            const bool dot = edge_row ? x % 2 == 0 : side && (y - 1) % 2 == 0;
            want += dot ? '#' : '.';
        }
        want += '\n';
    }
    EXPECT_TRUE(grids_equal(want, region(102, 58, 165, 72)));
}

TEST_F(EditTest, SetTextRedrawsOnlyWithAWindow) {
    init_text(-10, "", 20);
    dialog.window = nullptr;
    size_t at = mark();
    EXPECT_EQ(set_text("early"), 1);
    EXPECT_TRUE(trace_since(at).empty());
    EXPECT_EQ(text(), "early");
    EXPECT_EQ(data()->cursor, 5);

    dialog.window = window;
    at = mark();
    EXPECT_EQ(set_text("late"), 1);
    EXPECT_EQ(texts_since(at), std::vector<std::string>{"late"});

    at = mark();
    EXPECT_EQ(send(ITEM_SET, 1, nullptr), 0);
    EXPECT_TRUE(trace_since(at).empty());
    EXPECT_EQ(text(), "late");
}

TEST_F(EditTest, FocusAndBlurRedrawWithAndWithoutCursor) {
    init_text(-10, "abc", 20);
    size_t at = mark();
    EXPECT_EQ(send(ITEM_FOCUS), 1);
    EXPECT_EQ(data()->focused, 1);
    const auto with_cursor = requests_of(trace_since(at));
    EXPECT_NE(std::find(with_cursor.begin(), with_cursor.end(), gfx::rule(3)), with_cursor.end());

    at = mark();
    EXPECT_EQ(send(ITEM_BLUR), 1);
    EXPECT_EQ(data()->focused, 0);
    const auto without = requests_of(trace_since(at));
    EXPECT_FALSE(without.empty());
    EXPECT_EQ(std::find(without.begin(), without.end(), gfx::rule(3)), without.end());
}

}  // namespace
