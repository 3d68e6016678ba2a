// A fixture for tests of the edit field: one field in the item fixture's
// dialog, placed at item position (4, 10), so X = 104 and Y = 60 on the screen.
#pragma once

#include <string>

#include "support/item_fixture.h"
#include "support/key_words.h"
#include "ui/dialog.h"
#include "ui/edit.h"

namespace zt {

class EditTest : public ItemTest {
protected:
    EditSpec edit_spec{};

    // A field at item position (4, 10): on the screen X = 104, Y = 60.
    void init(int16_t width, const char* label = nullptr, bool with_edit_spec = false,
              int16_t focused = 0) {
        item.x = 4;
        item.y = 10;
        item.width = width;
        item.height = 17;
        item.label = label;
        item.param = with_edit_spec ? &edit_spec : nullptr;
        item.proc = edit_proc;
        item.private_size = sizeof(EditData);
        ASSERT_EQ(send(ITEM_INIT, focused), 1);
    }
    // A field with an EditSpec in font 0A0Bh.
    void init_text(int16_t width, const char* text, int16_t capacity, int16_t focused = 0) {
        edit_spec = EditSpec{text, capacity, 0x0A0B};
        init(width, nullptr, true, focused);
    }
    EditData* data() { return static_cast<EditData*>(item.private_data); }
    std::string text() { return data()->text; }
    int16_t set_text(const char* s) { return send(ITEM_SET, 0, const_cast<char*>(s)); }
    void type(const char* s) {
        for (; *s != '\0'; ++s) ASSERT_EQ(send_key(static_cast<unsigned char>(*s)), ITEM_KEY_USED);
    }
};

}  // namespace zt
