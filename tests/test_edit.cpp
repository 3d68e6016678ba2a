// The edit field: its sizes, its text, its drawing in the trace and on the
// screen, every editing key, the values it hands out and its heap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/draw_trace.h"
#include "support/item_fixture.h"
#include "ui/dialog.h"
#include "ui/edit.h"

namespace {

using namespace zt;

// Key words as the BIOS gives them.
constexpr uint16_t K_BACKSPACE = 0x0E08;
constexpr uint16_t K_LEFT = 0x4B00;
constexpr uint16_t K_RIGHT = 0x4D00;
constexpr uint16_t K_HOME = 0x4700;
constexpr uint16_t K_END = 0x4F00;
constexpr uint16_t K_INSERT = 0x5200;
constexpr uint16_t K_DELETE = 0x5300;
constexpr uint16_t K_ENTER = 0x1C0D;
constexpr uint16_t K_X = 0x2D78;  // 'x'

class EditTest : public ItemTest {
protected:
    EditSpec spec{};

    // A field at item position (4, 10): on the screen X = 104, Y = 60.
    void init(int16_t width, const char* label = nullptr, bool with_spec = false,
              int16_t focused = 0) {
        item.x = 4;
        item.y = 10;
        item.width = width;
        item.height = 17;
        item.label = label;
        item.param = with_spec ? &spec : nullptr;
        item.proc = edit_proc;
        item.private_size = sizeof(EditData);
        ASSERT_EQ(send(ITEM_INIT, focused), 1);
    }
    // A field with an EditSpec in font 0A0Bh.
    void init_text(int16_t width, const char* text, int16_t capacity, int16_t focused = 0) {
        spec = EditSpec{text, capacity, 0x0A0B};
        init(width, nullptr, true, focused);
    }
    EditData* data() { return static_cast<EditData*>(item.private_data); }
    std::string text() { return data()->text; }
    int16_t set_text(const char* s) { return send(ITEM_SET, 0, const_cast<char*>(s)); }
    void type(const char* s) {
        for (; *s != '\0'; ++s) ASSERT_EQ(send_key(static_cast<unsigned char>(*s)), ITEM_KEY_USED);
    }
    std::vector<std::string> texts_since(size_t at) { return gfx::drawn_texts(trace_since(at)); }
};

struct SizeCase {
    int16_t width;
    const char* label;
    bool with_spec;
    uint16_t font;
    int16_t capacity;  // given in the EditSpec
    int16_t label_px, field_px, visible_chars, want_capacity;
};

TEST_F(EditTest, SizeRules) {
    const SizeCase cases[] = {
        // Width in pixels covers label and text area; the label is measured
        // without its '&'.
        {200, "&Name1", false, 0, 0, 50, 150, 15, 14},
        {205, "&Name1", false, 0, 0, 50, 155, 15, 14},
        {100, "ab", true, 0x0808, 30, 16, 84, 10, 30},
        // A width of 0 or less counts characters; the label comes in addition.
        {-8, "&Name1", false, 0, 0, 50, 80, 8, 7},
        {-8, nullptr, false, 0, 0, 0, 80, 8, 7},
        {-2, nullptr, false, 0, 0, 0, 20, 2, 1},
        // Degenerate sizes: never fewer than one cell to scroll in, never a
        // capacity below 0.
        {-1, nullptr, false, 0, 0, 0, 10, 1, 0},
        {0, nullptr, false, 0, 0, 0, 0, 1, 0},
        {30, "&Longer", false, 0, 0, 60, -30, 1, 0},
        {-5, nullptr, true, 0x0A0B, -5, 0, 50, 5, 0},
        {-32768, nullptr, false, 0, 0, 0, 0, 1, 0},
        {50, nullptr, true, 0x000B, 5, 0, 50, 1, 5},  // a font of cells 0 wide
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " label "
                                        << (c.label ? c.label : "(none)"));
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        spec = EditSpec{"", c.capacity, c.font};
        init(c.width, c.label, c.with_spec);
        EXPECT_EQ(data()->label_px, c.label_px);
        EXPECT_EQ(data()->field_px, c.field_px);
        EXPECT_EQ(data()->visible_chars, c.visible_chars);
        EXPECT_EQ(data()->capacity, c.want_capacity);
        EXPECT_EQ(data()->font, c.with_spec ? c.font : 0x0A0B);
        EXPECT_EQ(m().heap().block_size(data()->text), static_cast<size_t>(c.want_capacity) + 1);
        EXPECT_EQ(text(), "");
        EXPECT_EQ(data()->insert_mode, 1);
    }
}

TEST_F(EditTest, TextKeepsOneFewerThanTypingAllows) {
    init_text(-10, "", 5);
    type("abcde");
    EXPECT_EQ(text(), "abcde");
    // The sixth is refused, and the key still counts as used and redraws.
    const size_t at = mark();
    EXPECT_EQ(send_key('f'), ITEM_KEY_USED);
    EXPECT_EQ(text(), "abcde");
    EXPECT_EQ(texts_since(at), std::vector<std::string>{"abcde"});

    EXPECT_EQ(set_text("0123456789"), 1);
    EXPECT_EQ(text(), "0123");
    EXPECT_EQ(data()->cursor, 4);
    send(ITEM_DESTROY);

    init_text(-10, "hello world", 5);
    EXPECT_EQ(text(), "hell");
}

TEST_F(EditTest, CapacityZeroAndOne) {
    init_text(-4, "abc", 0);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(send_key('a'), ITEM_KEY_USED);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(set_text("xyz"), 1);
    EXPECT_EQ(text(), "");
    send(ITEM_DESTROY);

    init_text(-4, "abc", 1);
    EXPECT_EQ(text(), "");
    type("ab");
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(data()->cursor, 1);
    EXPECT_EQ(set_text("xyz"), 1);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(data()->cursor, 0);
}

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
    EXPECT_TRUE(lines_match(tail, {requests.end() - 7 - static_cast<long>(tail.size()),
                                   requests.end() - 7}));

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

TEST_F(EditTest, CursorKeysScrollByOneCell) {
    init_text(-5, "abcdefg", 20);
    EXPECT_EQ(data()->first_visible, 3);
    for (int i = 0; i < 4; ++i) send_key(K_LEFT);
    EXPECT_EQ(data()->cursor, 3);
    EXPECT_EQ(data()->first_visible, 3);
    send_key(K_LEFT);
    EXPECT_EQ(data()->cursor, 2);
    EXPECT_EQ(data()->first_visible, 2);

    send_key(K_HOME);
    for (int i = 0; i < 4; ++i) send_key(K_RIGHT);
    EXPECT_EQ(data()->first_visible, 0);
    send_key(K_RIGHT);
    EXPECT_EQ(data()->cursor, 5);
    EXPECT_EQ(data()->first_visible, 1);

    // Typing scrolls like Right once the cursor leaves the last cell.
    send_key(K_END);
    type("xyz");
    EXPECT_EQ(text(), "abcdefgxyz");
    EXPECT_EQ(data()->cursor, 10);
    EXPECT_EQ(data()->first_visible, 6);
}

enum Start { AT_END, BEFORE_LAST, AT_START };

struct KeyCase {
    Start start;
    bool overwrite;
    uint16_t key;
    const char* text;
    int16_t cursor, first_visible;
};

// Every editing key at both ends of "abcdefg" in five cells, capacity 9,
// and the deleting ones on the last character.
TEST_F(EditTest, EditingKeysAtBothEnds) {
    const KeyCase cases[] = {
        {AT_END, false, K_BACKSPACE, "abcdef", 6, 3},
        {AT_END, false, 0x2308, "abcdef", 6, 3},  // Ctrl+H is character 8
        {AT_END, false, K_LEFT, "abcdefg", 6, 3},
        {AT_END, false, K_RIGHT, "abcdefg", 7, 3},
        {AT_END, false, K_HOME, "abcdefg", 0, 0},
        {AT_END, false, K_END, "abcdefg", 7, 3},
        {AT_END, false, K_DELETE, "abcdefg", 7, 3},
        {AT_END, false, K_X, "abcdefgx", 8, 4},
        {AT_END, true, K_X, "abcdefgx", 8, 4},
        {BEFORE_LAST, false, K_DELETE, "abcdef", 6, 3},
        {BEFORE_LAST, false, K_BACKSPACE, "abcdeg", 5, 3},
        {BEFORE_LAST, false, K_RIGHT, "abcdefg", 7, 3},
        {BEFORE_LAST, true, K_X, "abcdefx", 7, 3},
        {AT_START, false, K_BACKSPACE, "abcdefg", 0, 0},
        {AT_START, false, K_LEFT, "abcdefg", 0, 0},
        {AT_START, false, K_RIGHT, "abcdefg", 1, 0},
        {AT_START, false, K_HOME, "abcdefg", 0, 0},
        {AT_START, false, K_END, "abcdefg", 7, 3},
        {AT_START, false, K_DELETE, "bcdefg", 0, 0},
        {AT_START, false, K_X, "xabcdefg", 1, 0},
        {AT_START, true, K_X, "xbcdefg", 1, 0},
        {AT_START, false, 0x3920, " abcdefg", 1, 0},   // Space
        {AT_START, false, 0x4BE0, "\xE0" "abcdefg", 1, 0},  // any character code is text
        {AT_START, false, 0x00FF, "\xFF" "abcdefg", 1, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "key " << c.key
                                        << " from " << c.start
                                        << (c.overwrite ? " overwriting" : ""));
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        init_text(-5, "abcdefg", 9, 1);
        if (c.start == AT_START) send_key(K_HOME);
        if (c.start == BEFORE_LAST) send_key(K_LEFT);
        if (c.overwrite) send_key(K_INSERT);
        const size_t at = mark();
        EXPECT_EQ(send_key(c.key), ITEM_KEY_USED);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(data()->cursor, c.cursor);
        EXPECT_EQ(data()->first_visible, c.first_visible);
        EXPECT_EQ(data()->insert_mode, c.overwrite ? 0 : 1);
        // Used keys redraw, also when nothing changed.
        EXPECT_EQ(texts_since(at).size(), 1u);
    }
}

TEST_F(EditTest, InsertTogglesOverwriteMode) {
    init_text(-10, "abc", 9);
    send_key(K_HOME);
    send_key(K_RIGHT);
    EXPECT_EQ(send_key(K_INSERT), ITEM_KEY_USED);
    EXPECT_EQ(data()->insert_mode, 0);
    type("X");
    EXPECT_EQ(text(), "aXc");
    EXPECT_EQ(data()->cursor, 2);
    type("YZ");
    EXPECT_EQ(text(), "aXYZ");
    EXPECT_EQ(data()->cursor, 4);
    EXPECT_EQ(send_key(K_INSERT), ITEM_KEY_USED);
    EXPECT_EQ(data()->insert_mode, 1);

    // A full text refuses overwriting too, even in the middle.
    set_text("12345678");
    send_key(K_INSERT);
    type("9");
    EXPECT_EQ(text(), "123456789");
    send_key(K_HOME);
    type("a");
    EXPECT_EQ(text(), "123456789");
    EXPECT_EQ(data()->cursor, 0);
}

TEST_F(EditTest, KeysForTheDialogAreIgnoredWithoutRedraw) {
    init_text(-5, "abc", 9, 1);
    send_key(K_LEFT);
    const uint16_t ignored[] = {
        K_ENTER, 0x0F09 /* Tab */, 0x011B /* Esc */, 0x0F00 /* Shift+Tab */,
        0x4300 /* F9 */, 0x4400 /* F10 */, 0x4800 /* Up */, 0x5000 /* Down */,
        0x1E00 /* Alt+A */, 0x1E01 /* Ctrl+A */, 0x0000,
    };
    for (uint16_t key : ignored) {
        const size_t at = mark();
        EXPECT_EQ(send_key(key), ITEM_KEY_IGNORED) << std::hex << key;
        EXPECT_TRUE(trace_since(at).empty()) << std::hex << key;
        EXPECT_EQ(text(), "abc");
        EXPECT_EQ(data()->cursor, 2);
        EXPECT_EQ(data()->insert_mode, 1);
    }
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
        spec = EditSpec{"abc", 20, 0x0A0B};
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

// The frame is dotted, 2 pixels outside the area, with a clear gap between.
TEST_F(EditTest, DottedFrameAroundTheArea) {
    init_text(-6, "", 10);
    send(ITEM_DRAW);
    const std::string top = region(102, 58, 165, 58);
    const size_t dark = static_cast<size_t>(std::count(top.begin(), top.end(), '#'));
    EXPECT_GT(dark, 16u) << top;
    EXPECT_LT(dark, 48u) << top;
    const std::string left = region(102, 58, 102, 72);
    EXPECT_NE(left.find('#'), std::string::npos);
    EXPECT_NE(left.find('.'), std::string::npos);
    EXPECT_EQ(region(103, 59, 164, 59).find('#'), std::string::npos);
    EXPECT_EQ(region(103, 71, 164, 71).find('#'), std::string::npos);
    EXPECT_EQ(region(103, 59, 103, 71).find('#'), std::string::npos);
    EXPECT_EQ(region(164, 59, 164, 71).find('#'), std::string::npos);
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

TEST_F(EditTest, GetCopiesPointsAndParses) {
    init_text(-10, "", 20);
    set_text("abc");

    char copy[21];
    std::memset(copy, 0x7F, sizeof copy);
    EXPECT_EQ(send(ITEM_GET, EDIT_GET_COPY, copy), 1);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(copy[4], 0x7F);

    char* pointer = nullptr;
    EXPECT_EQ(send(ITEM_GET, EDIT_GET_POINTER, &pointer), 1);
    EXPECT_EQ(pointer, data()->text);

    int16_t value = 99;
    EXPECT_EQ(send(ITEM_GET, 3, &value), 0);
    EXPECT_EQ(send(ITEM_GET, -1, &value), 0);
    EXPECT_EQ(value, 99);

    struct NumberCase {
        const char* text;
        int16_t value;
    };
    const NumberCase numbers[] = {
        {"  -12ab", -12},     {"70000", 4464},         {"-70000", -4464}, {"+7", 7},
        {"\t\n\v\f\r 42", 42}, {"", 0},                {"-", 0},          {"abc", 0},
        {"+-5", 0},           {"32768", -32768},       {"007x9", 7},      {"1 2", 1},
        {"99999999999", -6145}, {"4294967301", 5},
    };
    for (const NumberCase& n : numbers) {
        set_text(n.text);
        value = 99;
        EXPECT_EQ(send(ITEM_GET, EDIT_GET_NUMBER, &value), 1) << n.text;
        EXPECT_EQ(value, n.value) << '"' << n.text << '"';
    }
}

TEST_F(EditTest, InitFailuresLeaveTheHeapAsItWas) {
    const auto& stats = m().heap().stats();
    const size_t bytes = stats.bytes_in_use;
    const size_t blocks = stats.live_blocks;
    item.proc = edit_proc;
    item.width = 100;
    item.private_size = sizeof(EditData);

    fail_next_alloc();  // the EditData
    EXPECT_EQ(send(ITEM_INIT, 0), 0);
    EXPECT_EQ(item.private_data, nullptr);
    EXPECT_EQ(stats.bytes_in_use, bytes);

    m().heap().fail_at(stats.allocations + 2);  // the text buffer
    EXPECT_EQ(send(ITEM_INIT, 0), 0);
    EXPECT_EQ(item.private_data, nullptr);
    EXPECT_EQ(stats.bytes_in_use, bytes);
    EXPECT_EQ(stats.live_blocks, blocks);

    // A record too small for the field is refused before anything is taken.
    const size_t requests = stats.allocations;
    item.private_size = sizeof(EditData) - 1;
    EXPECT_EQ(send(ITEM_INIT, 0), 0);
    EXPECT_EQ(stats.allocations, requests);

    m().heap().fail_at(0);
    item.private_size = sizeof(EditData);
    EXPECT_EQ(send(ITEM_INIT, 0), 1);
    EXPECT_EQ(stats.live_blocks, blocks + 2);
    EXPECT_EQ(send(ITEM_DESTROY), 1);
    EXPECT_EQ(item.private_data, nullptr);
    EXPECT_EQ(stats.bytes_in_use, bytes);
    EXPECT_EQ(send(8), 0);
}

}  // namespace
