// The edit field: one line of text input with a label, a dotted frame,
// sideways scrolling, insert and overwrite modes.
#pragma once

#include <cstdint>

struct Dialog;
struct DialogItem;

struct EditSpec {
    const char* initial_text;
    int16_t capacity;
    uint16_t font;
};

struct EditData {
    char* text;
    int16_t capacity;
    int16_t insert_mode;
    int16_t cursor;
    int16_t visible_chars;
    int16_t first_visible;
    int16_t label_px;
    int16_t field_px;
    uint16_t font;
    int16_t focused;
};

// Kinds of ITEM_GET.
enum : int16_t {
    EDIT_GET_COPY = 0,
    EDIT_GET_POINTER = 1,
    EDIT_GET_NUMBER = 2,
};

int16_t edit_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog, DialogItem* item);
