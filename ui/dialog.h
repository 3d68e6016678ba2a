// The dialog manager: a modal dialog of items that draw themselves, take
// keys and hold the focus, driven by messages to handlers stored in records.
#pragma once

#include <cstdint>

struct Window;
struct Dialog;
struct DialogItem;

using DialogProc = int16_t (*)(int16_t msg, int16_t arg, void* ptr, Dialog* dialog);
using ItemProc = int16_t (*)(int16_t msg, int16_t arg, void* ptr, Dialog* dialog, DialogItem* item);

struct DialogItem {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    uint32_t flags;
    const char* label;
    void* param;
    ItemProc proc;
    uint16_t private_size;
    void* private_data;
};

struct Dialog {
    int16_t width;
    int16_t height;
    int16_t initial_focus;
    int16_t item_count;
    DialogItem* items;
    DialogProc proc;
    Window* window;
    void* private_data;
    int16_t focus;
};

inline constexpr uint32_t ITEM_GROUP_MASK = 7;
inline constexpr uint32_t ITEM_CANCEL = 0x10000;
inline constexpr uint32_t ITEM_DEFAULT = 0x20000;

inline constexpr uint16_t DLG_WINDOW_STYLE = 0x52;

// Dialog messages.
enum : int16_t {
    DLG_INIT = 0,
    DLG_DRAW = 1,
    DLG_SET_FOCUS = 2,
    DLG_KEY = 3,
    DLG_DESTROY = 4,
};

// Item messages.
enum : int16_t {
    ITEM_INIT = 0,
    ITEM_DRAW = 1,
    ITEM_SET = 2,
    ITEM_KEY = 3,
    ITEM_FOCUS = 4,
    ITEM_BLUR = 5,
    ITEM_GET = 6,
    ITEM_DESTROY = 7,
};

// Answers to ITEM_KEY.
enum : int16_t {
    ITEM_KEY_IGNORED = 0,
    ITEM_KEY_USED = 1,
    ITEM_KEY_SELECT = 2,
    ITEM_KEY_ACTIVATE = 3,
};

// Dialog results; an item index (0 or more) means that item was pressed.
enum : int16_t {
    DLG_OK = -1,
    DLG_CANCEL = -2,
    DLG_CONTINUE = -3,
    DLG_IGNORED = -4,
};

// Sends DLG_INIT. With dlg_default_proc a result of 0 (an item refused
// ITEM_INIT) leaves nothing behind: the items before the refusing one have
// been sent ITEM_DESTROY, the dialog's private_data is released and null,
// item_count is 0 and focus -1. The caller may drop the records as they are,
// or go on as for a dialog without items: dlg_open shows the bare window,
// dlg_run answers Enter and F10 with DLG_OK and Esc and F9 with DLG_CANCEL,
// dlg_close only closes the window. The records must be filled again before
// the next dlg_init.
int16_t dlg_init(Dialog* dialog);
// dlg_set_item, dlg_get_item and (with dlg_default_proc) dlg_set_focus answer
// 0 and send nothing for an index outside 0 to item_count - 1, so they reach
// no item after a failed dlg_init.
int16_t dlg_set_item(Dialog* dialog, int16_t index, int16_t kind, void* value);
int16_t dlg_open(Dialog* dialog, int16_t x, int16_t y, const char* title);
int16_t dlg_set_focus(Dialog* dialog, int16_t index);
int16_t dlg_run(Dialog* dialog, uint16_t* key_out);
int16_t dlg_get_item(Dialog* dialog, int16_t index, int16_t kind, void* destination);
// Also takes a dialog that was never opened (window null): the items are
// destroyed and no window is closed. private_data is null afterwards.
int16_t dlg_close(Dialog* dialog);
int16_t dlg_default_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog);

// Focus moves of the standard handler, exposed for controls and tests.
// dlg_move_focus answers what the item answered to ITEM_FOCUS (0 also when
// the focused item kept the focus); dlg_step_focus uses only the sign of
// step: positive goes forward as Tab does, anything else backward.
int16_t dlg_move_focus(Dialog* dialog, int16_t index);
void dlg_step_focus(Dialog* dialog, int16_t step);
