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

// One message box as it is worked out: the pieces cut from the caller's
// strings, then the sizes they make.
struct Box {
    int16_t line_h;  // the font's height
    bool has_field;
    char* text;         // the formatted text, on the heap; null without one
    char* button_copy;  // the button string, on the heap; null without one
    char* lines[MSG_MAX_LINES];
    int16_t line_count;
    char* captions[MSG_MAX_BUTTONS];
    int16_t button_count;
    int16_t default_button;
    char* field_text;    // the last piece, with an input field
    char* field_label;   // the piece before it, with an input field
    int16_t widest_px;   // the widest line, or the field with its text and label
    int16_t buttons_px;  // the button row, a gap after each button
    int16_t width;       // the box as the screen takes it
    int16_t full_width;  // the box as its contents ask
    int16_t height;
};

// Formats the text and cuts it and a copy of the button string at every
// '|'. With an input field the last piece is the field's initial text and
// the one before it the field's label.
void cut_pieces(Box& box, const char* format, const char* buttons, va_list args) {
    box.text = format ? static_cast<char*>(plat_alloc(MSG_FORMAT_SIZE)) : nullptr;
    box.button_copy = buttons ? text_copy(buttons) : nullptr;
    if (box.text) {
        // vsnprintf cuts an over-long text at MSG_FORMAT_SIZE - 1 characters.
        if (std::vsnprintf(box.text, MSG_FORMAT_SIZE, format, args) < 0) box.text[0] = '\0';
    }
    box.line_count = split_bars(box.lines, box.text, MSG_MAX_LINES);
    box.button_count = split_bars(box.captions, box.button_copy, MSG_MAX_BUTTONS);
    if (box.has_field) {
        if (box.line_count > 0) box.field_text = box.lines[--box.line_count];
        if (box.line_count > 0) box.field_label = box.lines[--box.line_count];
    }
}

// Cuts every line to what fits and finds the widest; an input field counts
// with its text, its label and the room around them.
void measure_lines(Box& box) {
    box.widest_px = 0;
    for (int16_t i = 0; i < box.line_count; ++i) {
        fit_line(box.lines[i]);
        const int16_t w = measure(box.lines[i]);
        if (w > box.widest_px) box.widest_px = w;
    }
    if (box.has_field) {
        const int16_t field_px = measure(box.field_text) + measure(box.field_label) + FIELD_ROOM_PX;
        if (field_px > box.widest_px) box.widest_px = field_px;
    }
}

// Takes the '!' off the marked captions; the last marked one is the default
// button, else the first. Adds up the button row.
void mark_buttons(Box& box) {
    box.default_button = box.button_count > 0 ? 0 : -1;
    box.buttons_px = 0;
    for (int16_t i = 0; i < box.button_count; ++i) {
        if (box.captions[i][0] == '!') {
            ++box.captions[i];
            box.default_button = i;
        }
        box.buttons_px += measure(box.captions[i]) + BUTTON_PAD_PX + BUTTON_GAP_PX;
    }
}

void size_box(Box& box, const char* title) {
    const int16_t h = box.line_h;
    box.height = box.line_count * (h + LINE_GAP_PX);
    if (title) box.height += h + TITLE_PAD_PX;
    if (box.has_field) box.height += h + FIELD_PAD_PX;
    if (box.button_count > 0) box.height += h + BUTTON_ROW_PAD_PX;
    box.height += BOX_PAD_PX;

    box.width = box.widest_px + MARGIN_PX;
    if (measure(title) > box.width) box.width = measure(title);
    if (box.buttons_px > box.width) box.width = box.buttons_px;
    box.width += BOX_PAD_PX;
    // Only a long title, button row or input field can still get here. The
    // narrowed box stands at x 0; the field follows its width and scrolls its
    // text, and a title or button row that does not fit is cut by the screen.
    box.full_width = box.width;
    if (box.width > MAX_BOX_WIDTH_PX) box.width = MAX_BOX_WIDTH_PX;
}

void fill_dialog(const Box& box) {
    msg_dialog.width = box.width;
    msg_dialog.height = box.height;
    msg_dialog.initial_focus = box.has_field ? 0 : box.default_button;
    msg_dialog.items = box.has_field ? &msg_items[0] : &msg_items[1];
    msg_dialog.item_count = static_cast<int16_t>(box.button_count + (box.has_field ? 1 : 0));
}

// The field stands under the lines; answers the row under it, or under the
// lines without a field.
int16_t place_field(const Box& box) {
    const int16_t h = box.line_h;
    int16_t row = box.line_count * (h + LINE_GAP_PX) + MARGIN_PX;
    if (!box.has_field) return row;
    DialogItem& field = msg_items[0];
    field.x = MARGIN_PX;
    field.y = row;
    field.width = box.width - FIELD_TRIM_PX;
    field.height = h + FIELD_PAD_PX;
    field.label = box.field_label;
    field.param = nullptr;
    if (box.full_width > box.width) {
        narrowed_field.initial_text = box.field_text;
        narrowed_field.capacity = full_width_capacity(box.full_width, box.field_label);
        field.param = &narrowed_field;
    }
    row += h + FIELD_PAD_PX;
    return row;
}

// The buttons in one row, centred with the last gap counted in.
void place_buttons(const Box& box, int16_t row) {
    int16_t button_x = (box.width - box.buttons_px) / 2;
    for (int16_t i = 0; i < box.button_count; ++i) {
        DialogItem& button = msg_items[i + 1];
        const int16_t caption_px = measure(box.captions[i]);
        button.x = button_x;
        button.y = row;
        button.width = caption_px + BUTTON_PAD_PX;
        button.height = box.line_h + BUTTON_PAD_PX;
        button.label = box.captions[i];
        button_x += caption_px + BUTTON_PAD_PX + BUTTON_GAP_PX;
    }
}

// Opens the box in the middle of the screen, draws the lines over what the
// items left in force, runs it and hands the field's text back.
int16_t show_and_run(const Box& box, const char* title, char* input) {
    const int16_t x = (SCREEN_WIDTH_PX - box.width) / 2;
    const int16_t y = (SCREEN_HEIGHT_PX - box.height) / 2;

    dlg_init(&msg_dialog);
    if (box.field_text) dlg_set_item(&msg_dialog, 0, 0, box.field_text);
    dlg_open(&msg_dialog, x, y, title);
    for (int16_t i = 0; i < box.line_count; ++i)
        win_text(msg_dialog.window, MARGIN_PX,
                 static_cast<int16_t>(MARGIN_PX + i * (box.line_h + LINE_GAP_PX)), box.lines[i]);

    const int16_t result = dlg_run(&msg_dialog, nullptr);
    if (input) dlg_get_item(&msg_dialog, 0, 0, input);
    dlg_close(&msg_dialog);
    return result;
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
    Box box{};
    box.line_h = text_driver.height(FONT_LARGE);
    box.has_field = input != nullptr;
    cut_pieces(box, format, buttons, args);
    measure_lines(box);
    mark_buttons(box);
    size_box(box, title);

    fill_dialog(box);
    const int16_t row = place_field(box);
    place_buttons(box, row);

    const int16_t result = show_and_run(box, title, input);
    plat_free(box.text);
    plat_free(box.button_copy);
    return result;
}
