// The edit field: its sizes, its text, every editing key, the values it
// hands out and its heap.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/edit_fixture.h"

namespace {

using namespace zt;

struct SizeCase {
    int16_t width;
    const char* label;
    bool with_edit_spec;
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
        SCOPED_TRACE(testing::Message()
                     << "width " << c.width << " label " << (c.label ? c.label : "(none)"));
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        edit_spec = EditSpec{"", c.capacity, c.font};
        init(c.width, c.label, c.with_edit_spec);
        EXPECT_EQ(data()->label_px, c.label_px);
        EXPECT_EQ(data()->field_px, c.field_px);
        EXPECT_EQ(data()->visible_chars, c.visible_chars);
        EXPECT_EQ(data()->capacity, c.want_capacity);
        EXPECT_EQ(data()->font, c.with_edit_spec ? c.font : 0x0A0B);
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

    // The field's own buffer as the source: a full text loses its last.
    EXPECT_EQ(send(ITEM_SET, 0, data()->text), 1);
    EXPECT_EQ(text(), "abcd");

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

// AT_FIRST_CELL: the cursor on the first cell shown, at index 3.
enum Start { AT_END, BEFORE_LAST, AT_START, AT_FIRST_CELL };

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
        // Leaving the first cell shown scrolls back by one, also by Backspace.
        {AT_FIRST_CELL, false, K_BACKSPACE, "abdefg", 2, 2},
        {AT_FIRST_CELL, false, K_LEFT, "abcdefg", 2, 2},
        {AT_FIRST_CELL, false, K_DELETE, "abcefg", 3, 3},
        {AT_START, false, K_BACKSPACE, "abcdefg", 0, 0},
        {AT_START, false, K_LEFT, "abcdefg", 0, 0},
        {AT_START, false, K_RIGHT, "abcdefg", 1, 0},
        {AT_START, false, K_HOME, "abcdefg", 0, 0},
        {AT_START, false, K_END, "abcdefg", 7, 3},
        {AT_START, false, K_DELETE, "bcdefg", 0, 0},
        {AT_START, false, K_X, "xabcdefg", 1, 0},
        {AT_START, true, K_X, "xbcdefg", 1, 0},
        {AT_START, false, 0x3920, " abcdefg", 1, 0},  // Space
        {AT_START, false, 0x4BE0,
         "\xE0"
         "abcdefg",
         1, 0},  // any character code is text
        {AT_START, false, 0x00FF,
         "\xFF"
         "abcdefg",
         1, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "key " << c.key << " from " << c.start
                                        << (c.overwrite ? " overwriting" : ""));
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        init_text(-5, "abcdefg", 9, 1);
        if (c.start == AT_START) send_key(K_HOME);
        if (c.start == BEFORE_LAST) send_key(K_LEFT);
        if (c.start == AT_FIRST_CELL)
            for (int i = 0; i < 4; ++i) send_key(K_LEFT);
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
        K_ENTER,
        0x0F09 /* Tab */,
        0x011B /* Esc */,
        0x0F00 /* Shift+Tab */,
        0x4300 /* F9 */,
        0x4400 /* F10 */,
        0x4800 /* Up */,
        0x5000 /* Down */,
        0x1E00 /* Alt+A */,
        0x1E01 /* Ctrl+A */,
        0x0000,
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
        {"  -12ab", -12},
        {"70000", 4464},
        {"-70000", -4464},
        {"+7", 7},
        {"\t\n\v\f\r 42", 42},
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {"+-5", 0},
        {"32768", -32768},
        {"007x9", 7},
        {"1 2", 1},
        {"99999999999", -6145},
        {"4294967301", 5},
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
