/*
 * Gives controls their screen origin and their answers to common messages; a focus or value change
 * re-enters the item's proc with a nested ITEM_DRAW, so the control's state must already be up to
 * date.
 */
#include "ui/control.h"

#include "ui/dialog.h"
#include "ui/window.h"

bool control_origin(const Dialog* dialog, const DialogItem* item, int16_t* x, int16_t* y) {
    const Window* window = dialog->window;
    if (window == nullptr) return false;
    *x = static_cast<int16_t>(window->client_x + item->x);
    *y = static_cast<int16_t>(window->client_y + item->y);
    return true;
}

int16_t control_redraw(Dialog* dialog, DialogItem* item) {
    return item->proc(ITEM_DRAW, 0, nullptr, dialog, item);
}

int16_t control_focus(int16_t msg, int16_t* focused, Dialog* dialog, DialogItem* item) {
    *focused = msg == ITEM_FOCUS ? 1 : 0;
    // The flag is stored first because the nested draw reads it: button_draw fills the inside with
    // 1 when it is nonzero, else 0.
    control_redraw(dialog, item);
    return 1;
}

int16_t control_changed(Dialog* dialog, DialogItem* item) {
    if (dialog->window != nullptr) control_redraw(dialog, item);
    return 1;
}

int16_t control_without_record(int16_t msg) { return msg == ITEM_DESTROY ? 1 : 0; }
