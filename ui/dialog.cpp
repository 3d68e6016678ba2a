// The dialog operations: each one sends a single message, to the dialog's
// handler or straight to one item, and the key loop feeds key words to the
// handler until one of them ends the dialog.
#include "ui/dialog.h"

#include "gfx/gfx_state.h"
#include "kbd/keys.h"
#include "ui/window.h"

namespace {

// Only items that took part in DLG_INIT hold a private record; an index
// beyond the dialog's items (also every index after a failed DLG_INIT, which
// leaves no items) reaches no handler.
DialogItem* live_item(Dialog* dialog, int16_t index) {
    if (index < 0 || index >= dialog->item_count) return nullptr;
    return &dialog->items[index];
}

}  // namespace

int16_t dlg_init(Dialog* dialog) { return dialog->proc(DLG_INIT, 0, nullptr, dialog); }

int16_t dlg_set_item(Dialog* dialog, int16_t index, int16_t kind, void* value) {
    DialogItem* item = live_item(dialog, index);
    if (item == nullptr) return 0;
    return item->proc(ITEM_SET, kind, value, dialog, item);
}

int16_t dlg_open(Dialog* dialog, int16_t x, int16_t y, const char* title) {
    gfx_begin();
    if (dialog->window == nullptr) {
        dialog->window = win_open(DLG_WINDOW_STYLE, x, y, static_cast<int16_t>(x + dialog->width),
                                  static_cast<int16_t>(y + dialog->height), title);
    }
    int16_t result = dialog->proc(DLG_DRAW, 0, nullptr, dialog);
    gfx_end();
    return result;
}

int16_t dlg_set_focus(Dialog* dialog, int16_t index) {
    return dialog->proc(DLG_SET_FOCUS, index, nullptr, dialog);
}

int16_t dlg_run(Dialog* dialog, uint16_t* key_out) {
    for (;;) {
        uint16_t key = key_get();
        int16_t result = dialog->proc(DLG_KEY, static_cast<int16_t>(key), nullptr, dialog);
        // With a destination the caller sees every key, also those that do
        // not end the dialog.
        if (key_out == nullptr && result < DLG_CANCEL) continue;
        if (key_out != nullptr) *key_out = key;
        return result;
    }
}

int16_t dlg_get_item(Dialog* dialog, int16_t index, int16_t kind, void* destination) {
    DialogItem* item = live_item(dialog, index);
    if (item == nullptr) return 0;
    return item->proc(ITEM_GET, kind, destination, dialog, item);
}

int16_t dlg_close(Dialog* dialog) {
    int16_t result = dialog->proc(DLG_DESTROY, 0, nullptr, dialog);
    if (dialog->window != nullptr) win_close(dialog->window);
    dialog->window = nullptr;
    return result;
}
