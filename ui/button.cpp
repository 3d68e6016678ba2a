// The push button: frame, filled or clear inside, centred label.

#include "ui/button.h"

#include <cstring>

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "kbd/keys.h"
#include "platform/platform.h"
#include "ui/dialog.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

// The label is drawn by exclusive or, so it shows on both faces.
constexpr uint16_t BUTTON_LABEL_RULE = 3;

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

int16_t button_draw(const Dialog* dialog, const DialogItem* item, const ButtonData* data) {
    const Window* window = dialog->window;
    if (window == nullptr) {
        return 0;
    }
    const int16_t left = static_cast<int16_t>(window->client_x + item->x);
    const int16_t top = static_cast<int16_t>(window->client_y + item->y);
    const int16_t right = static_cast<int16_t>(left + item->width - 1);
    const int16_t bottom = static_cast<int16_t>(top + item->height - 1);

    gfx_set_color(1);
    gfx_set_rule(0);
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
        // Signed halving that truncates toward zero: a label wider than the
        // button starts left of its frame.
        const int16_t x = static_cast<int16_t>(left + (item->width - text_w) / 2);
        const int16_t y = static_cast<int16_t>(top + (item->height - text_h) / 2);
        label_draw(x, y, BUTTON_LABEL_RULE, data->font, text);
    }
    return 1;
}

// Replaces the shown label by a copy of text. Without memory for the copy the
// item's own label shows again.
void button_set_label(ButtonData* data, const char* text) {
    if (data->override_label != nullptr) {
        plat_free(data->override_label);
        data->override_label = nullptr;
    }
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(plat_alloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
        data->override_label = copy;
    }
}

int16_t redraw(Dialog* dialog, DialogItem* item) {
    return item->proc(ITEM_DRAW, 0, nullptr, dialog, item);
}

}  // namespace

int16_t button_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog, DialogItem* item) {
    if (msg == ITEM_INIT) {
        return button_init(arg, item);
    }
    auto* data = static_cast<ButtonData*>(item->private_data);
    if (data == nullptr) {
        // Never initialised, or already destroyed: nothing to draw or release.
        return msg == ITEM_DESTROY ? 1 : 0;
    }
    switch (msg) {
        case ITEM_DRAW:
            return button_draw(dialog, item, data);
        case ITEM_SET:
            if (arg != 0) {
                return 0;
            }
            button_set_label(data, static_cast<const char*>(ptr));
            if (dialog->window != nullptr) {
                redraw(dialog, item);
            }
            return 1;
        case ITEM_KEY: {
            const uint16_t key = key_reduce(static_cast<uint16_t>(arg));
            return key == KEY_ENTER || key == KEY_SPACE ? ITEM_KEY_ACTIVATE : ITEM_KEY_IGNORED;
        }
        case ITEM_FOCUS:
            data->focused = 1;
            redraw(dialog, item);
            return 1;
        case ITEM_BLUR:
            data->focused = 0;
            redraw(dialog, item);
            return 1;
        case ITEM_DESTROY:
            if (data->override_label != nullptr) {
                plat_free(data->override_label);
            }
            plat_free(data);
            item->private_data = nullptr;
            return 1;
        default:  // ITEM_GET included: a button has no value
            return 0;
    }
}
