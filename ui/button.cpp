// The push button: frame, filled or clear inside, centred label.

#include "ui/button.h"

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "kbd/keys.h"
#include "platform/platform.h"
#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/text.h"

namespace {

// The label is drawn by exclusive or, so it shows on both faces.
constexpr uint16_t BUTTON_LABEL_RULE = RULE_XOR;

int16_t button_init(int16_t focused, DialogItem* item) {
    auto* data = static_cast<ButtonData*>(plat_alloc(sizeof(ButtonData)));
    if (data == nullptr) {
        return 0;
    }
    data->font = item->param != nullptr ? *static_cast<const uint16_t*>(item->param) : FONT_LARGE;
    data->override_label = nullptr;
    data->focused = focused;
    item->private_data = data;
    return 1;
}

// Draws nothing while the dialog has no window; answers 1 either way.
int16_t button_draw(const Dialog* dialog, const DialogItem* item, const ButtonData* data) {
    int16_t left = 0;
    int16_t top = 0;
    if (!control_origin(dialog, item, &left, &top)) {
        return 1;
    }
    const int16_t right = static_cast<int16_t>(left + item->width - 1);
    const int16_t bottom = static_cast<int16_t>(top + item->height - 1);

    gfx_set_color(1);
    gfx_set_rule(RULE_REPLACE);
    gfx_rect(left, top, right, bottom, GFX_OUTLINE);

    const char* text = data->override_label != nullptr ? data->override_label : item->label;
    int16_t text_w = 0;
    int16_t text_h = 0;
    if (text != nullptr) {
        text_w = label_width(data->font, text);
        text_h = text_driver.height(data->font);
    }
    gfx_fill_box(static_cast<int16_t>(left + 1), static_cast<int16_t>(top + 1),
                 static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1),
                 data->focused != 0 ? 1 : 0);
    if (text != nullptr) {
        // Differences in 16 bits, halved signed with truncation toward zero:
        // a label wider than the button starts left of its frame.
        const int16_t spare_w = static_cast<int16_t>(item->width - text_w);
        const int16_t spare_h = static_cast<int16_t>(item->height - text_h);
        const int16_t x = static_cast<int16_t>(left + spare_w / 2);
        const int16_t y = static_cast<int16_t>(top + spare_h / 2);
        label_draw(x, y, BUTTON_LABEL_RULE, data->font, text);
    }
    return 1;
}

// Replaces the shown label by a copy of text. Without memory for the copy the
// item's own label shows again.
void button_set_label(ButtonData* data, const char* text) {
    plat_free(data->override_label);  // null releases nothing
    data->override_label = text_copy(text);
}

}  // namespace

int16_t button_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog, DialogItem* item) {
    if (msg == ITEM_INIT) {
        return button_init(arg, item);
    }
    auto* data = static_cast<ButtonData*>(item->private_data);
    if (data == nullptr) {
        return control_without_record(msg);
    }
    switch (msg) {
        case ITEM_DRAW:
            return button_draw(dialog, item, data);
        case ITEM_SET:
            if (arg != 0) {
                return 0;  // only kind 0; group selection's kind 1 is refused
            }
            button_set_label(data, static_cast<const char*>(ptr));
            return control_changed(dialog, item);
        case ITEM_KEY: {
            const uint16_t key = key_reduce(static_cast<uint16_t>(arg));
            return key == KEY_ENTER || key == KEY_SPACE ? ITEM_KEY_ACTIVATE : ITEM_KEY_IGNORED;
        }
        case ITEM_FOCUS:
        case ITEM_BLUR:
            return control_focus(msg, &data->focused, dialog, item);
        case ITEM_DESTROY:
            plat_free(data->override_label);
            plat_free(data);
            item->private_data = nullptr;
            return 1;
        default:  // ITEM_GET included: a button has no value
            return 0;
    }
}
