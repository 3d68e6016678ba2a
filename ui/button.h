// The push button: a framed, centred label that fills its inside while it
// holds the focus and is pressed with Enter or Space.
#pragma once

#include <cstdint>

struct Dialog;
struct DialogItem;

struct ButtonData {
    uint16_t font;
    char* override_label;
    int16_t focused;
};

int16_t button_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog, DialogItem* item);
