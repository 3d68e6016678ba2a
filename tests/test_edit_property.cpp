// Long random key streams into an edit field, directly and through a dialog
// that also holds a push button: after every key the field's invariants hold
// and its text, cursor and scroll match a plain string model; after the dialog
// closes the heap and the screen are as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/gfx_calls.h"
#include "kbd/keys.h"
#include "support/item_fixture.h"
#include "system/keyscript.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/edit.h"
#include "ui/window.h"

namespace {

using namespace zt;

// One field lives through all the keys of its case, so each step starts from whatever state the
// earlier ones left.
constexpr int KEYS_PER_STREAM = 3000;

// The editing rules on a std::string, for comparison, with the scroll: the
// first character shown follows the cursor one cell at a time.
struct Model {
    std::string text;
    // Typing may fill the text up to this length, while set() stops one character short of it.
    int capacity = 0;
    int visible = 1;
    int cursor = 0;
    int first = 0;
    bool insert = true;

    // The cursor behind the last character needs a cell of its own, hence the + 1. With 15
    // characters and 10 cells, first becomes 15 - 10 + 1 = 6 and the cursor stands in the tenth
    // cell; a text shorter than the field gives a negative number, which max turns into 0.
    void to_end() {
        cursor = static_cast<int>(text.size());
        first = std::max(0, cursor - visible + 1);
    }
    // Scrolls only when the cursor passes the first character shown; until then it moves within
    // the cells and first stays.
    void left() {
        if (cursor > 0) --cursor;
        if (cursor < first) first = cursor;
    }
    // One step of first is enough because the cursor moves by at most one. With 5 cells, first 0
    // and cursor 4, the cursor goes to 5, 0 + 5 <= 5 holds and first becomes 1. At the end of the
    // text neither changes.
    void right() {
        if (cursor < static_cast<int>(text.size())) ++cursor;
        if (first + visible <= cursor) ++first;
    }

    // Capacity 3 keeps "st" of "start", and capacities 0 and 1 keep nothing. Without the test for
    // capacity > 1, capacity 0 would give -1, a huge size_t, and substr would keep the whole text.
    void set(const std::string& s) {
        text = s.substr(0, static_cast<size_t>(capacity > 1 ? capacity - 1 : 0));
        to_end();
    }

    // Whether the field uses the key.
    bool key(uint16_t word) {
        const uint16_t k = key_reduce(word);
        const int n = static_cast<int>(text.size());
        switch (k) {
            case KEY_BACKSPACE:
                // The erase uses the old cursor, so left() has to come after it. At the start of
                // the text nothing changes, but the key still counts as used.
                if (cursor > 0) {
                    text.erase(static_cast<size_t>(cursor - 1), 1);
                    left();
                }
                return true;
            case KEY_LEFT:
                left();
                return true;
            case KEY_RIGHT:
                right();
                return true;
            case KEY_HOME:
                cursor = 0;
                first = 0;
                return true;
            case KEY_END:
                to_end();
                return true;
            case KEY_INSERT:
                insert = !insert;
                return true;
            case KEY_DELETE:
                // Cursor and scroll stay, since only characters from the cursor onwards move.
                // Behind the last character the key does nothing and is still used.
                if (cursor < n) text.erase(static_cast<size_t>(cursor), 1);
                return true;
            default:
                if (k < 32 || k > 255) return false;
                // A full field swallows the character instead of passing it on. This comes before
                // the choice of mode, so overwriting is refused too: "abc" at capacity 3 stays
                // "abc" even with the cursor on the 'a'.
                if (n >= capacity) return true;
                // Behind the last character there is nothing to overwrite, so the character is
                // added in either mode.
                if (insert || cursor == n) {
                    text.insert(static_cast<size_t>(cursor), 1, static_cast<char>(k));
                } else {
                    text[static_cast<size_t>(cursor)] = static_cast<char>(k);
                }
                right();
                return true;
        }
    }
};

// Printable and other characters, the editing keys, Insert, and keys the
// field leaves to the dialog (extra ones given by the caller).
uint16_t random_key(std::mt19937& rng, const std::vector<uint16_t>& others) {
    static constexpr uint16_t EDITING[] = {0x0E08, 0x4B00, 0x4D00, 0x4700, 0x4F00, 0x5300};
    // Plain remainders of mt19937, whose output the standard fixes, make a seed give the same keys
    // with every library. The shares are 45% characters 32 to 126, 5% codes 128 to 255, 35%
    // editing keys, 5% Insert and 10% from others, which must not be empty.
    const unsigned roll = rng() % 100;
    if (roll < 45) return zm::key_word_for_char(static_cast<char>(32 + rng() % 95));
    if (roll < 50) return static_cast<uint16_t>(128 + rng() % 128);
    if (roll < 85) return EDITING[rng() % std::size(EDITING)];
    if (roll < 90) return KEY_INSERT;
    return others[rng() % others.size()];
}

const std::vector<uint16_t> LEFT_TO_DIALOG = {
    0x1C0D /* Enter */, 0x011B /* Esc */,   0x3B00 /* F1 */,        0x4800 /* Up */,
    0x5000 /* Down */,  0x2D00 /* Alt+X */, 0x1E01 /* Ctrl+A */,    0x4300 /* F9 */,
    0x4400 /* F10 */,   0x0F09 /* Tab */,   0x0F00 /* Shift+Tab */,
};

::testing::AssertionResult field_sound(const zm::Heap& heap, const EditData* d) {
    const size_t size = static_cast<size_t>(d->capacity) + 1;
    // The block must be exactly the capacity plus the terminator. Checking this first keeps the
    // memchr below inside the block.
    if (d->capacity < 0 || heap.block_size(d->text) != size) {
        return ::testing::AssertionFailure() << "text block of " << heap.block_size(d->text)
                                             << " bytes for capacity " << d->capacity;
    }
    const void* end = std::memchr(d->text, 0, size);
    if (end == nullptr) return ::testing::AssertionFailure() << "text not terminated";
    const int length = static_cast<int>(static_cast<const char*>(end) - d->text);
    // The cursor must stand in a shown cell: with first_visible 6 and 10 cells it may reach 15. As
    // first_visible may not exceed the cursor either, this can hold only if visible_chars is at
    // least 1, even for a field of width 0.
    if (!(0 <= d->first_visible && d->first_visible <= d->cursor && d->cursor <= length &&
          length <= d->capacity && d->cursor <= d->first_visible + d->visible_chars - 1)) {
        return ::testing::AssertionFailure()
               << "first_visible " << d->first_visible << " cursor " << d->cursor << " length "
               << length << " capacity " << d->capacity << " visible " << d->visible_chars;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult matches(const Model& model, const EditData* d) {
    // Comparing with d->text reads up to its terminator, so callers run field_sound first.
    if (model.text != d->text || model.cursor != d->cursor || model.first != d->first_visible ||
        model.insert != (d->insert_mode != 0)) {
        return ::testing::AssertionFailure()
               << "field \"" << d->text << "\" cursor " << d->cursor << " first "
               << d->first_visible << " insert " << d->insert_mode << ", model \"" << model.text
               << "\" cursor " << model.cursor << " first " << model.first << " insert "
               << model.insert;
    }
    return ::testing::AssertionSuccess();
}

class EditPropertyTest : public ItemTest {};

TEST_F(EditPropertyTest, RandomKeysKeepTheInvariants) {
    struct StreamCase {
        int16_t width;
        const char* label;
        bool with_edit_spec;
        int16_t capacity;
        unsigned seed;
    };
    // Capacity 1 differs from capacity 0: the initial text is dropped in both, but one character
    // can then be typed.
    const StreamCase cases[] = {
        {-5, nullptr, true, 12, 1},    // capacity beyond the cells: scrolling
        {-10, nullptr, true, 3, 2},    // capacity below the cells
        {200, "&Name1", false, 0, 3},  // capacity from the width
        {-1, nullptr, true, 4, 4},     // a single cell
        {-3, nullptr, true, 0, 5},     // nothing can be typed
        {-3, nullptr, true, 1, 6},    {0, nullptr, true, 6, 7},  // no cell at all
    };
    m().keep_trace(false);
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " capacity " << c.capacity);
        // The previous case's private data has to go while the item still points to it; the reset
        // below would lose the pointer.
        if (item.private_data != nullptr) send(ITEM_DESTROY);
        EditSpec edit_spec{"start", c.capacity, 0x0A0B};
        item = DialogItem{};
        item.x = 4;
        item.y = 10;
        item.width = c.width;
        item.label = c.label;
        item.param = c.with_edit_spec ? &edit_spec : nullptr;
        item.proc = edit_proc;
        item.private_size = sizeof(EditData);
        ASSERT_EQ(send(ITEM_INIT, 1), 1);
        auto* d = static_cast<EditData*>(item.private_data);
        Model model;
        // Both numbers come from the field itself, so the model checks how keys act within them,
        // not how the field worked them out.
        model.capacity = d->capacity;
        model.visible = d->visible_chars;
        model.set(c.with_edit_spec ? "start" : "");
        ASSERT_TRUE(field_sound(m().heap(), d));
        ASSERT_TRUE(matches(model, d));

        std::mt19937 rng(c.seed);
        for (int step = 0; step < KEYS_PER_STREAM; ++step) {
            const uint16_t key = random_key(rng, LEFT_TO_DIALOG);
            // The model takes the key first and so supplies the expected answer. The assertions
            // end the test at the first difference, before later steps build on it.
            const int16_t want = model.key(key) ? ITEM_KEY_USED : ITEM_KEY_IGNORED;
            ASSERT_EQ(send_key(key), want) << "step " << step << std::hex << " key " << key;
            ASSERT_TRUE(field_sound(m().heap(), d))
                << "step " << step << std::hex << " key " << key;
            ASSERT_TRUE(matches(model, d)) << "step " << step << std::hex << " key " << key;
        }
    }
}

class EditDialogPropertyTest : public MachineTest {};

TEST_F(EditDialogPropertyTest, DialogRunKeepsTheFieldSoundAndRestoresEverything) {
    struct DialogCase {
        bool with_edit_spec;
        unsigned seed;
    };
    const DialogCase cases[] = {{true, 11}, {false, 12}};
    start_library();
    m().keep_trace(false);
    // A background worth restoring.
    gfx_set_pattern(WIN_HALFTONE);
    gfx_rect(0, 0, 639, 199, GFX_PATTERN);
    gfx_text(170, 52, "under the dialog");
    // Both cases compare with this one picture, so anything the first dialog leaves behind fails
    // the second case too.
    const auto screen_before = m().screen().bits();

    std::vector<uint16_t> others = LEFT_TO_DIALOG;
    others.push_back(0x3100);  // Alt+N: the field
    others.push_back(0x1800);  // Alt+O: the button
    others.push_back(0x3920);  // Space: presses the button, typed in the field

    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.with_edit_spec ? "with EditSpec" : "without EditSpec");
        // Taken before dlg_init, so whatever setting up and opening the dialog allocates must be
        // gone after dlg_close.
        const size_t heap_before = m().heap().stats().bytes_in_use;
        EditSpec edit_spec{"12345", 30, 0x0A0B};
        DialogItem items[2] = {};
        items[0] = DialogItem{4,
                              6,
                              200,
                              17,
                              0,
                              "&Name",
                              c.with_edit_spec ? &edit_spec : nullptr,
                              edit_proc,
                              sizeof(EditData),
                              nullptr};
        items[1] =
            DialogItem{4, 26, 40, 15, 0, "&OK", nullptr, button_proc, sizeof(ButtonData), nullptr};
        Dialog dialog{299, 60, 0, 2, items, dlg_default_proc, nullptr, nullptr, -1};
        ASSERT_EQ(dlg_init(&dialog), 1);
        ASSERT_EQ(dlg_open(&dialog, 160, 50, "Property"), 1);

        auto* d = static_cast<EditData*>(items[0].private_data);
        Model model;
        model.capacity = d->capacity;
        model.visible = d->visible_chars;
        model.set(c.with_edit_spec ? "12345" : "");
        std::mt19937 rng(c.seed);
        for (int step = 0; step < KEYS_PER_STREAM; ++step) {
            const uint16_t key = random_key(rng, others);
            // Focus is read before dlg_run, which may move it. While the button has it, the &&
            // keeps the key from the model, so the later comparison also shows that such keys
            // leave the field alone.
            const bool to_field = dialog.focus == 0;
            const bool used = to_field && model.key(key);
            const uint16_t words[] = {key};
            // One key is queued for each run, and the checks below make sure that the run took
            // exactly this one.
            m().add_keys(words);
            uint16_t read = 0;
            const int16_t result = dlg_run(&dialog, &read);
            ASSERT_EQ(read, key) << "step " << step;
            ASSERT_EQ(m().keys_left(), 0u) << "step " << step;
            if (used) {
                ASSERT_EQ(result, DLG_CONTINUE) << "step " << step << std::hex << " key " << key;
            }
            // Keys the field does not use may end the run in several ways, so only the range is
            // checked. The dialog stays open whatever the result, and the next step runs it again.
            ASSERT_GE(result, DLG_IGNORED) << "step " << step;
            ASSERT_LE(result, 1) << "step " << step;
            ASSERT_TRUE(field_sound(m().heap(), d))
                << "step " << step << std::hex << " key " << key;
            ASSERT_TRUE(matches(model, d)) << "step " << step << std::hex << " key " << key;
        }

        EXPECT_EQ(dlg_close(&dialog), 1);
        EXPECT_EQ(dialog.window, nullptr);
        EXPECT_EQ(m().heap().stats().bytes_in_use, heap_before);
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two whole
        // screens.
        EXPECT_TRUE(m().screen().bits() == screen_before) << "screen not restored";
    }
}

}  // namespace
