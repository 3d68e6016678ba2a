// The edit field's handler: set-up, the text, the editing keys and the values
// it hands out. Drawing lives in edit_draw.cpp.

#include "ui/edit.h"

#include <cstring>

#include "gfx/gfx_calls.h"
#include "kbd/keys.h"
#include "platform/platform.h"
#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/edit_draw.h"
#include "ui/text.h"

namespace {

// The cursor behind the last character, scrolled so that it stands in the
// last cell when the text is longer than the field.
void cursor_to_end(EditData* data, int length) {
    data->cursor = static_cast<int16_t>(length);
    const int first = length - data->visible_chars + 1;
    data->first_visible = static_cast<int16_t>(first >= 0 ? first : 0);
}

// Keeps at most capacity - 1 characters (one fewer than typing allows).
// source may be the field's own buffer.
void edit_set_text(EditData* data, const char* source) {
    const int keep = data->capacity > 1 ? data->capacity - 1 : 0;
    int length = 0;
    while (length < keep && source[length] != '\0') {
        data->text[length] = source[length];
        ++length;
    }
    data->text[length] = '\0';
    cursor_to_end(data, length);
}

int16_t edit_init(int16_t focused, DialogItem* item) {
    // A record smaller than EditData could not hold the field.
    if (item->private_size < sizeof(EditData)) {
        return 0;
    }
    auto* data = static_cast<EditData*>(plat_alloc(item->private_size));
    if (data == nullptr) {
        return 0;
    }
    const auto* edit_spec = static_cast<const EditSpec*>(item->param);
    data->font = edit_spec != nullptr ? edit_spec->font : FONT_LARGE;
    data->label_px = item->label != nullptr ? label_width(data->font, item->label) : 0;

    const int cell_px = text_driver.width(data->font, "M");
    int visible = 0;
    if (item->width > 0) {
        // The width covers label and text area together.
        data->field_px = static_cast<int16_t>(item->width - data->label_px);
        visible = cell_px != 0 ? data->field_px / cell_px : 0;
    } else {
        // A count of characters; the label comes in addition.
        visible = static_cast<int16_t>(-item->width);
        data->field_px = static_cast<int16_t>(cell_px * visible);
    }
    // A field narrower than one cell still scrolls and places its cursor as
    // if it showed one, so the cursor always has a cell.
    data->visible_chars = static_cast<int16_t>(visible >= 1 ? visible : 1);

    // A capacity below 0 counts as 0: the field then takes no text at all.
    const int capacity = edit_spec != nullptr ? edit_spec->capacity : data->visible_chars - 1;
    data->capacity = static_cast<int16_t>(capacity > 0 ? capacity : 0);
    data->text = static_cast<char*>(plat_alloc(static_cast<size_t>(data->capacity) + 1));
    if (data->text == nullptr) {
        plat_free(data);
        return 0;
    }
    const char* initial = edit_spec != nullptr ? edit_spec->initial_text : nullptr;
    edit_set_text(data, initial != nullptr ? initial : "");
    data->insert_mode = 1;
    data->focused = focused;
    item->private_data = data;
    return 1;
}

void cursor_left(EditData* data) {
    if (data->cursor > 0) {
        --data->cursor;
        if (data->cursor < data->first_visible) {
            data->first_visible = data->cursor;
        }
    }
}

// One place right, scrolling by one when the cursor leaves the last cell.
void cursor_right(EditData* data, int length) {
    if (data->cursor < length) {
        ++data->cursor;
        if (data->first_visible + data->visible_chars <= data->cursor) {
            ++data->first_visible;
        }
    }
}

void type_char(EditData* data, int length, char ch) {
    // A full text takes nothing, also where overwriting would not lengthen it.
    if (length >= data->capacity) {
        return;
    }
    char* text = data->text;
    const int cursor = data->cursor;
    if (data->insert_mode != 0) {
        std::memmove(text + cursor + 1, text + cursor, static_cast<size_t>(length - cursor) + 1);
        text[cursor] = ch;
        ++length;
    } else if (cursor == length) {
        text[cursor] = ch;
        text[cursor + 1] = '\0';
        ++length;
    } else {
        text[cursor] = ch;
    }
    cursor_right(data, length);
}

// The rest of the text, terminator included, moves one place left over
// the character at index.
void remove_char(char* text, int index, int length) {
    std::memmove(text + index, text + index + 1, static_cast<size_t>(length - index));
}

// Acts on a reduced key; false for a key the field does not use.
bool edit_key(EditData* data, uint16_t key) {
    char* text = data->text;
    const int length = static_cast<int>(std::strlen(text));
    const int cursor = data->cursor;
    switch (key) {
        case KEY_BACKSPACE:
            if (cursor > 0) {
                remove_char(text, cursor - 1, length);
                cursor_left(data);
            }
            return true;
        case KEY_LEFT:
            cursor_left(data);
            return true;
        case KEY_RIGHT:
            cursor_right(data, length);
            return true;
        case KEY_HOME:
            data->cursor = 0;
            data->first_visible = 0;
            return true;
        case KEY_END:
            cursor_to_end(data, length);
            return true;
        case KEY_INSERT:
            data->insert_mode = data->insert_mode != 0 ? 0 : 1;
            return true;
        case KEY_DELETE:
            if (cursor < length) {
                remove_char(text, cursor, length);
            }
            return true;
        default:
            if (key >= 32 && key <= 255) {
                type_char(data, length, static_cast<char>(key));
                return true;
            }
            return false;
    }
}

// Reads a decimal number as the standard string-to-long conversion does:
// white space, an optional sign, digits up to the first non-digit. There is
// no overflow check; the value wraps and its low 16 bits are kept.
int16_t parse_decimal(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) {
        ++s;
    }
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    uint16_t value = 0;
    while (*s >= '0' && *s <= '9') {
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*s - '0'));
        ++s;
    }
    if (negative) {
        value = static_cast<uint16_t>(0u - value);
    }
    return static_cast<int16_t>(value);
}

int16_t edit_get(const EditData* data, int16_t kind, void* destination) {
    switch (kind) {
        case EDIT_GET_COPY:
            std::memcpy(destination, data->text, std::strlen(data->text) + 1);
            return 1;
        case EDIT_GET_POINTER:
            *static_cast<char**>(destination) = data->text;
            return 1;
        case EDIT_GET_NUMBER:
            *static_cast<int16_t*>(destination) = parse_decimal(data->text);
            return 1;
        default:
            return 0;
    }
}

}  // namespace

int16_t edit_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog, DialogItem* item) {
    if (msg == ITEM_INIT) {
        return edit_init(arg, item);
    }
    auto* data = static_cast<EditData*>(item->private_data);
    if (data == nullptr) {
        return control_without_record(msg);
    }
    switch (msg) {
        case ITEM_DRAW:
            return edit_draw(dialog, item, data);
        case ITEM_SET:
            if (arg != 0) {
                return 0;  // only kind 0; group selection's kind 1 is refused
            }
            edit_set_text(data, static_cast<const char*>(ptr));
            return control_changed(dialog, item);
        case ITEM_KEY:
            if (!edit_key(data, key_reduce(static_cast<uint16_t>(arg)))) {
                return ITEM_KEY_IGNORED;
            }
            // Every used key redraws, also when it changed nothing.
            control_redraw(dialog, item);
            return ITEM_KEY_USED;
        case ITEM_FOCUS:
        case ITEM_BLUR:
            return control_focus(msg, &data->focused, dialog, item);
        case ITEM_GET:
            return edit_get(data, arg, ptr);
        case ITEM_DESTROY:
            plat_free(data->text);
            plat_free(data);
            item->private_data = nullptr;
            return 1;
        default:
            return 0;
    }
}
