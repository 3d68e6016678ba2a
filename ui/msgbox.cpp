#include "ui/msgbox.h"

#include <cstdio>
#include <cstring>

#include "gfx/gfx_calls.h"
#include "platform/platform.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/edit.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

// The box's layout, in pixels of the client area. The lines and the field
// stand MARGIN_PX from the left and the first line MARGIN_PX from the top;
// each row is the font's height plus its pad.
constexpr int16_t MARGIN_PX = 4;
constexpr int16_t LINE_GAP_PX = 4;        // under each line
constexpr int16_t TITLE_PAD_PX = 4;       // the title bar's height beyond the font's
constexpr int16_t FIELD_PAD_PX = 6;       // the field's height beyond the font's
constexpr int16_t FIELD_ROOM_PX = 48;     // beside the field's text and label
constexpr int16_t FIELD_TRIM_PX = 12;     // the field is this much narrower than the box
constexpr int16_t BUTTON_PAD_PX = 4;      // a button's size beyond its caption's
constexpr int16_t BUTTON_GAP_PX = 3;      // between two buttons, and after the last
constexpr int16_t BUTTON_ROW_PAD_PX = 8;  // the button row's height beyond the font's
constexpr int16_t BOX_PAD_PX = 8;         // added to the box's width and height

// The window spans x to x + width inclusive, so this is the widest box whose
// frame lies whole on the screen. Height needs no limit: ten pieces at most
// make a box of at most 192 rows.
constexpr int16_t MAX_BOX_WIDTH_PX = SCREEN_WIDTH_PX - 1;
// The box's width is the widest line plus the margin and the pad; lines are
// cut to fit a box of MAX_BOX_WIDTH_PX.
constexpr int16_t MAX_LINE_PX = MAX_BOX_WIDTH_PX - MARGIN_PX - BOX_PAD_PX;

constexpr DialogItem loaded_item(ItemProc proc, uint16_t private_size) {
    return DialogItem{0, 0, 0, 0, 0, nullptr, nullptr, proc, private_size, nullptr};
}

constexpr DialogItem LOADED_FIELD = loaded_item(edit_proc, sizeof(EditData));
constexpr DialogItem LOADED_BUTTON = loaded_item(button_proc, sizeof(ButtonData));
constexpr Dialog LOADED_DIALOG{0, 0, 0, 0, nullptr, dlg_default_proc, nullptr, nullptr, 0};

int16_t measure(const char* text) { return text ? text_driver.width(FONT_LARGE, text) : 0; }

// The input field of a box narrowed to the screen. It shows what fits and
// scrolls, but keeps the capacity that the full width would give it, so a
// caller's initial text comes back whole when it is not edited.
EditSpec narrowed_field{nullptr, 0, FONT_LARGE};

int16_t full_width_capacity(int16_t full_width, const char* label) {
    const int16_t cell_px = text_driver.width(FONT_LARGE, "M");
    const int16_t label_px = label ? label_width(FONT_LARGE, label) : 0;
    const int16_t field_px = static_cast<int16_t>(full_width - FIELD_TRIM_PX - label_px);
    return static_cast<int16_t>((cell_px > 0 ? field_px / cell_px : 0) - 1);
}

// Cuts a line in place to the characters that fit MAX_LINE_PX, so that a
// long line neither widens the box past the screen nor runs over its frame,
// and what is measured is what is drawn.
void fit_line(char* line) {
    const int16_t cell_px = text_driver.width(FONT_LARGE, "M");
    const size_t max_chars = cell_px > 0 ? static_cast<size_t>(MAX_LINE_PX / cell_px) : 0;
    if (std::strlen(line) > max_chars) line[max_chars] = '\0';
}

}  // namespace

DialogItem msg_items[1 + MSG_MAX_BUTTONS] = {LOADED_FIELD,  LOADED_BUTTON, LOADED_BUTTON,
                                             LOADED_BUTTON, LOADED_BUTTON, LOADED_BUTTON};
Dialog msg_dialog = LOADED_DIALOG;

void msg_reset() {
    msg_items[0] = LOADED_FIELD;
    for (int i = 1; i <= MSG_MAX_BUTTONS; ++i) msg_items[i] = LOADED_BUTTON;
    msg_dialog = LOADED_DIALOG;
}

int16_t split_bars(char** pieces, char* text, int16_t max_pieces) {
    if (!text || !*text) return 0;
    int16_t count = 0;
    char* position = text;
    for (;;) {
        if (count < max_pieces) pieces[count++] = position;
        char* bar = std::strchr(position, '|');
        if (!bar) break;
        *bar = '\0';
        position = bar + 1;
    }
    return count;
}

int16_t msg_box(const char* title, const char* format, char* input, const char* buttons, ...) {
    va_list args;
    va_start(args, buttons);
    const int16_t result = msg_box_v(title, format, input, buttons, args);
    va_end(args);
    return result;
}

int16_t msg_box_v(const char* title, const char* format, char* input, const char* buttons,
                  va_list args) {
    const int16_t h = text_driver.height(FONT_LARGE);
    int16_t default_button = -1;
    int16_t widest = 0;
    int16_t buttons_px = 0;

    char* text = format ? static_cast<char*>(plat_alloc(MSG_FORMAT_SIZE)) : nullptr;
    char* button_copy = buttons ? text_copy(buttons) : nullptr;
    if (text) {
        // vsnprintf cuts an over-long text at MSG_FORMAT_SIZE - 1 characters.
        if (std::vsnprintf(text, MSG_FORMAT_SIZE, format, args) < 0) text[0] = '\0';
    }

    char* lines[MSG_MAX_LINES];
    char* captions[MSG_MAX_BUTTONS];
    int16_t n = split_bars(lines, text, MSG_MAX_LINES);
    const int16_t b = split_bars(captions, button_copy, MSG_MAX_BUTTONS);

    char* field_text = nullptr;
    char* field_label = nullptr;
    if (input) {
        if (n > 0) field_text = lines[--n];
        if (n > 0) field_label = lines[--n];
    }

    for (int16_t i = 0; i < n; ++i) {
        fit_line(lines[i]);
        const int16_t w = measure(lines[i]);
        if (w > widest) widest = w;
    }
    if (input) {
        const int16_t field_px = measure(field_text) + measure(field_label) + FIELD_ROOM_PX;
        if (field_px > widest) widest = field_px;
    }

    if (b > 0) default_button = 0;
    for (int16_t i = 0; i < b; ++i) {
        if (captions[i][0] == '!') {
            ++captions[i];
            default_button = i;
        }
        buttons_px += measure(captions[i]) + BUTTON_PAD_PX + BUTTON_GAP_PX;
    }

    int16_t height = n * (h + LINE_GAP_PX);
    if (title) height += h + TITLE_PAD_PX;
    if (input) height += h + FIELD_PAD_PX;
    if (b > 0) height += h + BUTTON_ROW_PAD_PX;
    height += BOX_PAD_PX;

    int16_t width = widest + MARGIN_PX;
    if (measure(title) > width) width = measure(title);
    if (buttons_px > width) width = buttons_px;
    width += BOX_PAD_PX;
    // Only a long title, button row or input field can still get here. The
    // narrowed box stands at x 0; the field follows its width and scrolls its
    // text, and a title or button row that does not fit is cut by the screen.
    const int16_t full_width = width;
    if (width > MAX_BOX_WIDTH_PX) width = MAX_BOX_WIDTH_PX;

    msg_dialog.width = width;
    msg_dialog.height = height;
    msg_dialog.initial_focus = input ? 0 : default_button;
    msg_dialog.items = input ? &msg_items[0] : &msg_items[1];
    msg_dialog.item_count = static_cast<int16_t>(b + (input ? 1 : 0));

    int16_t row = n * (h + LINE_GAP_PX) + MARGIN_PX;
    if (input) {
        DialogItem& field = msg_items[0];
        field.x = MARGIN_PX;
        field.y = row;
        field.width = width - FIELD_TRIM_PX;
        field.height = h + FIELD_PAD_PX;
        field.label = field_label;
        field.param = nullptr;
        if (full_width > width) {
            narrowed_field.initial_text = field_text;
            narrowed_field.capacity = full_width_capacity(full_width, field_label);
            field.param = &narrowed_field;
        }
        row += h + FIELD_PAD_PX;
    }

    int16_t button_x = (width - buttons_px) / 2;
    for (int16_t i = 0; i < b; ++i) {
        DialogItem& button = msg_items[i + 1];
        const int16_t caption_px = measure(captions[i]);
        button.x = button_x;
        button.y = row;
        button.width = caption_px + BUTTON_PAD_PX;
        button.height = h + BUTTON_PAD_PX;
        button.label = captions[i];
        button_x += caption_px + BUTTON_PAD_PX + BUTTON_GAP_PX;
    }

    const int16_t x = (SCREEN_WIDTH_PX - width) / 2;
    const int16_t y = (SCREEN_HEIGHT_PX - height) / 2;

    dlg_init(&msg_dialog);
    if (field_text) dlg_set_item(&msg_dialog, 0, 0, field_text);
    dlg_open(&msg_dialog, x, y, title);
    for (int16_t i = 0; i < n; ++i)
        win_text(msg_dialog.window, MARGIN_PX,
                 static_cast<int16_t>(MARGIN_PX + i * (h + LINE_GAP_PX)), lines[i]);

    const int16_t result = dlg_run(&msg_dialog, nullptr);
    if (input) dlg_get_item(&msg_dialog, 0, 0, input);
    dlg_close(&msg_dialog);

    plat_free(text);
    plat_free(button_copy);
    return result;
}
