#include "ui/text.h"

#include <cstring>

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "platform/platform.h"
#include "ui/window.h"

const TextDriver text_driver = {text_draw, text_width, font_height};

int16_t text_draw(int16_t x, int16_t y, uint16_t rule, uint16_t font, const char* text) {
    gfx_begin();
    gfx_set_rule(rule);
    gfx_set_font(font);
    gfx_text(x, y, text);
    // The rule and font stay in force: the outermost close re-sends them.
    gfx_end();
    return text_width(font, text);
}

// Fonts are fixed-pitch: the cell width times the number of characters.
int16_t text_width(uint16_t font, const char* text) {
    uint16_t cell_width = static_cast<uint16_t>(font >> 8);
    return static_cast<int16_t>(static_cast<uint16_t>(std::strlen(text)) * cell_width);
}

int16_t font_height(uint16_t font) { return static_cast<int16_t>(font & 0xFF); }

int16_t label_width(uint16_t font, const char* label) {
    int16_t width = text_driver.width(font, label);
    if (std::strchr(label, '&')) width = static_cast<int16_t>(width - text_driver.width(font, "&"));
    return width;
}

void label_draw(int16_t x, int16_t y, uint16_t rule, uint16_t font, const char* label) {
    int16_t underline_y = static_cast<int16_t>(y + text_driver.height(font));

    // A label longer than the working copy holds is cut to its first
    // LABEL_BUFFER_SIZE - 1 characters rather than refused, so its start
    // still shows; label_width measures such a label whole.
    char buffer[LABEL_BUFFER_SIZE];
    std::strncpy(buffer, label, LABEL_BUFFER_SIZE - 1);
    buffer[LABEL_BUFFER_SIZE - 1] = '\0';

    int16_t hot = -1;
    int16_t prefix_width = 0;
    if (char* mark = std::strchr(buffer, '&')) {
        hot = static_cast<int16_t>(mark - buffer);
        *mark = '\0';
        prefix_width = text_driver.width(font, buffer);
        *mark = '&';
        // Close the gap: the rest, terminator included, moves one place left.
        std::memmove(mark, mark + 1, std::strlen(mark + 1) + 1);
    }

    text_driver.draw(x, y, rule, font, buffer);

    if (hot >= 0) {
        // One cell wide, under the hot-key character, in the rule just set.
        int16_t cell = text_driver.width(font, "&");
        int16_t left = static_cast<int16_t>(x + prefix_width);
        gfx_line(left, underline_y, left + cell - 1, underline_y);
    }
}

void win_text(const Window* window, int16_t x, int16_t y, const char* text) {
    gfx_text(window->client_x + x, window->client_y + y, text);
}

char* text_copy(const char* text) {
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(plat_alloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}
