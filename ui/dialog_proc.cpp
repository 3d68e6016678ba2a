// The standard dialog handler: item set-up and tear-down, drawing, focus
// moves, and the keys the dialog itself answers (Tab, Shift-Tab, Enter, Esc,
// F9, F10 and Alt+letter hot keys). It knows no particular control; it only
// sends item messages and reads the answers.
#include <cstring>

#include "kbd/keys.h"
#include "platform/platform.h"
#include "ui/dialog.h"

namespace {

int16_t send(Dialog* dialog, int16_t index, int16_t msg, int16_t arg = 0, void* ptr = nullptr) {
    DialogItem* item = &dialog->items[index];
    return item->proc(msg, arg, ptr, dialog, item);
}

void release_dialog_data(Dialog* dialog) {
    plat_free(dialog->private_data);
    dialog->private_data = nullptr;
}

// A failed set-up is undone at once: the items that did take ITEM_INIT give
// their records back and the dialog is left without items, so opening,
// running and closing it afterwards reach no item at all.
void undo_init(Dialog* dialog, int16_t initialised) {
    for (int16_t i = 0; i < initialised; ++i) send(dialog, i, ITEM_DESTROY);
    release_dialog_data(dialog);
    dialog->item_count = 0;
    dialog->focus = -1;
}

int16_t init_items(Dialog* dialog) {
    // The focus never names an item the dialog does not have: a set-up that
    // failed before left no items, whatever initial_focus says.
    const int16_t initial = dialog->initial_focus;
    dialog->focus = initial >= 0 && initial < dialog->item_count ? initial : -1;
    for (int16_t i = 0; i < dialog->item_count; ++i) {
        if (send(dialog, i, ITEM_INIT, i == dialog->focus ? 1 : 0) == 0) {
            undo_init(dialog, i);
            return 0;
        }
    }
    return 1;
}

int16_t draw_items(Dialog* dialog) {
    for (int16_t i = 0; i < dialog->item_count; ++i) {
        if (send(dialog, i, ITEM_DRAW) == 0) return 0;
    }
    if (dialog->item_count > 0 && dialog->focus >= 0) send(dialog, dialog->focus, ITEM_FOCUS);
    return 1;
}

// Stops at the first item that refuses; the dialog's own data is released
// either way.
int16_t destroy_items(Dialog* dialog) {
    int16_t result = 1;
    for (int16_t i = 0; i < dialog->item_count && result != 0; ++i) {
        if (send(dialog, i, ITEM_DESTROY) == 0) result = 0;
    }
    release_dialog_data(dialog);
    return result;
}

// The lowest-indexed item carrying the flag, or -1.
int16_t find_flagged(const Dialog* dialog, uint32_t flag) {
    for (int16_t i = 0; i < dialog->item_count; ++i) {
        if (dialog->items[i].flags & flag) return i;
    }
    return -1;
}

// Enter and Esc press the default or cancel item by focusing it and queueing
// an Enter, which the item then answers as the next key read.
int16_t press_flagged(Dialog* dialog, uint32_t flag, int16_t none_found) {
    int16_t target = find_flagged(dialog, flag);
    if (target < 0) return none_found;
    if (dlg_move_focus(dialog, target) == 0) return DLG_IGNORED;
    key_push(KEYSEQ_ENTER);
    return DLG_CONTINUE;
}

int16_t press_default(Dialog* dialog) {
    int16_t result = press_flagged(dialog, ITEM_DEFAULT, DLG_OK);
    // Without a default item Enter moves on like Tab; only a dialog without
    // items takes it as OK.
    if (result == DLG_OK && dialog->item_count > 0) {
        dlg_step_focus(dialog, 1);
        return DLG_CONTINUE;
    }
    return result;
}

void select_in_group(Dialog* dialog, int16_t selected) {
    uint32_t group = dialog->items[selected].flags & ITEM_GROUP_MASK;
    if (group == 0) return;
    for (int16_t i = 0; i < dialog->item_count; ++i) {
        if (i != selected && (dialog->items[i].flags & ITEM_GROUP_MASK) == group) {
            send(dialog, i, ITEM_SET, 1, nullptr);
        }
    }
}

// Whether a label marks a hot key (it contains '&'); the key is the Alt key
// word of the character after the first '&', 0 when that is not a letter.
bool label_hot_key(const char* label, uint16_t* key) {
    if (label == nullptr) return false;
    const char* amp = std::strchr(label, '&');
    if (amp == nullptr) return false;
    *key = alt_key_code(static_cast<signed char>(amp[1]));
    return true;
}

int16_t focus_hot_key(Dialog* dialog, uint16_t reduced) {
    for (int16_t i = 0; i < dialog->item_count; ++i) {
        uint16_t hot_key = 0;
        if (label_hot_key(dialog->items[i].label, &hot_key) && hot_key == reduced) {
            return dlg_move_focus(dialog, i) != 0 ? DLG_CONTINUE : DLG_IGNORED;
        }
    }
    return DLG_IGNORED;
}

int16_t handle_key(Dialog* dialog, uint16_t key) {
    // The focused item sees the key first, exactly as it was read.
    int16_t focused = dialog->focus;
    if (focused >= 0) {
        int16_t answer = send(dialog, focused, ITEM_KEY, static_cast<int16_t>(key));
        if (answer == ITEM_KEY_ACTIVATE) return focused;
        if (answer == ITEM_KEY_SELECT) {
            select_in_group(dialog, focused);
            return DLG_CONTINUE;
        }
        if (answer != ITEM_KEY_IGNORED) return DLG_CONTINUE;
    }
    uint16_t reduced = key_reduce(key);
    switch (reduced) {
        case KEY_TAB:
            dlg_step_focus(dialog, 1);
            return DLG_CONTINUE;
        case KEY_SHIFT_TAB:
            dlg_step_focus(dialog, -1);
            return DLG_CONTINUE;
        case KEY_ENTER:
            return press_default(dialog);
        case KEY_ESC:
            return press_flagged(dialog, ITEM_CANCEL, DLG_CANCEL);
        case KEY_F9:
            return DLG_CANCEL;
        case KEY_F10:
            return DLG_OK;
        default:
            return focus_hot_key(dialog, reduced);
    }
}

}  // namespace

int16_t dlg_move_focus(Dialog* dialog, int16_t index) {
    int16_t old = dialog->focus;
    if (old >= 0 && send(dialog, old, ITEM_BLUR) == 0) return 0;
    int16_t answer = send(dialog, index, ITEM_FOCUS);
    if (answer == 0 && old >= 0) send(dialog, old, ITEM_FOCUS);
    if (answer != 0) dialog->focus = index;
    return answer;
}

void dlg_step_focus(Dialog* dialog, int16_t step) {
    int16_t count = dialog->item_count;
    if (count <= 0) return;
    // Only the direction counts, so the walk visits every item once.
    int16_t d = step > 0 ? 1 : -1;
    int16_t i = dialog->focus;
    if (i >= 0 && send(dialog, i, ITEM_BLUR) == 0) return;
    // With no item focused the walk stops after the item at the far end, so
    // every item is offered the focus once.
    if (i < 0) dialog->focus = d > 0 ? static_cast<int16_t>(count - 1) : 0;
    int16_t accepted;
    do {
        i = static_cast<int16_t>(i + d);
        if (i < 0) i = static_cast<int16_t>(count - 1);
        i = static_cast<int16_t>(i % count);
        accepted = send(dialog, i, ITEM_FOCUS);
    } while (accepted == 0 && i != dialog->focus);
    dialog->focus = accepted != 0 ? i : -1;
}

int16_t dlg_default_proc(int16_t msg, int16_t arg, void* /*ptr*/, Dialog* dialog) {
    switch (msg) {
        case DLG_INIT:
            return init_items(dialog);
        case DLG_DRAW:
            return draw_items(dialog);
        case DLG_SET_FOCUS:
            // Like dlg_set_item, no item is reached outside the dialog's
            // items, so nothing is sent after a failed DLG_INIT either.
            if (arg < 0 || arg >= dialog->item_count) return 0;
            return dlg_move_focus(dialog, arg);
        case DLG_KEY:
            return handle_key(dialog, static_cast<uint16_t>(arg));
        case DLG_DESTROY:
            return destroy_items(dialog);
        default:
            return 0;
    }
}
