// Drawing of the edit field. The field keeps no picture of what it drew and
// draws in full every time.

#include "ui/edit_draw.h"

#include <cstring>

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/edit.h"
#include "ui/text.h"

namespace {

// Opaque text cells, so the text needs no clearing under it.
constexpr uint16_t EDIT_TEXT_RULE = RULE_OPAQUE;

// The driver sees text[from, to) by the string being ended at `to` for the
// call; the character there is put back at once. `to` never lies behind the
// terminator, so nothing outside the text is touched.
int16_t span_width(uint16_t font, char* text, int from, int to) {
    const char kept = text[to];
    text[to] = '\0';
    const int16_t width = text_driver.width(font, text + from);
    text[to] = kept;
    return width;
}

void span_draw(int16_t x, int16_t y, uint16_t font, char* text, int from, int to) {
    const char kept = text[to];
    text[to] = '\0';
    text_driver.draw(x, y, EDIT_TEXT_RULE, font, text + from);
    text[to] = kept;
}

}  // namespace

int16_t edit_draw(const Dialog* dialog, const DialogItem* item, EditData* data) {
    int16_t x = 0;
    int16_t y = 0;
    // Nothing to draw in while the dialog has no window; still answered 1.
    if (!control_origin(dialog, item, &x, &y)) {
        return 1;
    }
    const uint16_t font = data->font;
    const int16_t fh = text_driver.height(font);
    const int16_t area_x = static_cast<int16_t>(x + data->label_px);
    const int16_t area_right = static_cast<int16_t>(area_x + data->field_px - 1);
    const int16_t area_bottom = static_cast<int16_t>(y + fh - 1);

    if (item->label != nullptr) {
        label_draw(x, y, EDIT_TEXT_RULE, font, item->label);
    }

    // The dotted frame lies 2 pixels outside the text area on every side.
    gfx_set_line_style(LINE_DOTTED);
    gfx_set_color(1);
    gfx_rect(static_cast<int16_t>(area_x - 2), static_cast<int16_t>(y - 2),
             static_cast<int16_t>(area_right + 2), static_cast<int16_t>(area_bottom + 2),
             GFX_OUTLINE);
    gfx_set_line_style(LINE_SOLID);

    char* text = data->text;
    const int length = static_cast<int>(std::strlen(text));
    const int first = data->first_visible;
    const int shown_end =
        first + data->visible_chars < length ? first + data->visible_chars : length;
    span_draw(area_x, y, font, text, first, shown_end);

    // The whole rest of the text counts here, also what lies past the area.
    const int16_t rest_w = text_driver.width(font, text + first);
    if (rest_w < data->field_px) {
        gfx_set_color(0);
        gfx_rect(static_cast<int16_t>(area_x + rest_w), y, area_right, area_bottom, GFX_SOLID);
        gfx_set_color(1);
    }

    if (data->focused == 0) {
        return 1;
    }
    const int cursor = data->cursor;
    const int16_t cx = static_cast<int16_t>(area_x + span_width(font, text, first, cursor));
    const char cell[2] = {cursor < length ? text[cursor] : ' ', '\0'};
    const int16_t cw = text_driver.width(font, cell);
    // Insert mode shows a full cell, overwrite mode its lower half.
    const int16_t top = data->insert_mode != 0 ? y : static_cast<int16_t>(y + fh / 2);
    gfx_invert_box(cx, top, static_cast<int16_t>(cx + cw - 1), area_bottom);
    return 1;
}
