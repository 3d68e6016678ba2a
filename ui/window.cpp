#include "ui/window.h"

#include <cstring>

#include "gfx/exit_codes.h"
#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "gfx/lib.h"
#include "platform/platform.h"

const uint8_t WIN_HALFTONE[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

namespace {

constexpr int16_t SCREEN_RIGHT = SCREEN_WIDTH_PX - 1;
constexpr int16_t SCREEN_BOTTOM = SCREEN_HEIGHT_PX - 1;
constexpr uint16_t SHADOW_DX = 6;
constexpr uint16_t SHADOW_DY = 4;
// A saved image begins with its width, its height and four zero bytes.
constexpr uint16_t IMAGE_HEADER_SIZE = 8;

// The screen area a window saves: its outer rectangle plus the shadow,
// clipped at the right and bottom screen edges, and the size of the block
// that holds it (taken from the unclipped extent).
struct SavedArea {
    int16_t x2;
    int16_t y2;
    uint16_t size;
};

SavedArea saved_area(const Window* window) {
    uint16_t width = static_cast<uint16_t>(window->x2 - window->x1 + 1);
    uint16_t height = static_cast<uint16_t>(window->y2 - window->y1 + 1);
    if (window->style & WIN_SHADOW) {
        width = static_cast<uint16_t>(width + SHADOW_DX);
        height = static_cast<uint16_t>(height + SHADOW_DY);
    }
    uint16_t right = static_cast<uint16_t>(window->x1 + width - 1);
    uint16_t bottom = static_cast<uint16_t>(window->y1 + height - 1);
    const uint16_t size = gfx_image_size(window->x1, window->y1, static_cast<int16_t>(right),
                                         static_cast<int16_t>(bottom));

    // Edges compared unsigned, so one that wrapped below 0 clips as well.
    if (right >= SCREEN_RIGHT) right = SCREEN_RIGHT;
    if (bottom >= SCREEN_BOTTOM) bottom = SCREEN_BOTTOM;
    return SavedArea{static_cast<int16_t>(right), static_cast<int16_t>(bottom), size};
}

void* alloc_or_die(size_t size) {
    void* block = plat_alloc(size);
    if (!block) fatal_error("Out of memory", EXIT_NO_RESOURCE);
    return block;
}

void draw_shadow(const Window* w) {
    // Clear both strips, then pattern them. The bottom strip is cleared from
    // one column left of where it is patterned, which leaves that column clear.
    const int16_t right = static_cast<int16_t>(w->x2 + SHADOW_DX);
    const int16_t bottom = static_cast<int16_t>(w->y2 + SHADOW_DY);
    const int16_t top = static_cast<int16_t>(w->y1 + SHADOW_DY);
    const int16_t left = static_cast<int16_t>(w->x1 + SHADOW_DX);
    gfx_set_color(0);
    gfx_rect(w->x2 + 1, top, right, bottom, GFX_SOLID);
    gfx_rect(left - 1, w->y2 + 1, right, bottom, GFX_SOLID);
    gfx_set_color(1);
    gfx_rect(w->x2 + 1, top, right, bottom, GFX_PATTERN);
    gfx_rect(left, w->y2 + 1, right, bottom, GFX_PATTERN);
}

void draw_title(Window* w, int16_t frame_lines, const char* title) {
    int16_t cell_width = static_cast<int16_t>(w->font >> 8);
    int16_t cell_height = static_cast<int16_t>(w->font & 0xFF);
    int16_t bar_height = static_cast<int16_t>(cell_height + 1);
    if (frame_lines > bar_height) bar_height = frame_lines;

    gfx_set_font(w->font);

    // Centred on x2 - x1 (one less than the outer width); a title wider than
    // the window starts left of it. Signed halving truncates toward zero.
    int16_t text_px = static_cast<int16_t>(std::strlen(title) * cell_width);
    int16_t tx = static_cast<int16_t>(w->x1 + static_cast<int16_t>(w->x2 - w->x1 - text_px) / 2);
    int16_t ty = static_cast<int16_t>(w->y1 + (bar_height - cell_height) / 2 + 1);

    gfx_rect(w->x1, w->y1, w->x2, w->y1 + bar_height - 1, GFX_SOLID);
    w->client_y = static_cast<int16_t>(w->y1 + bar_height);
    w->client_height = static_cast<int16_t>(w->client_height - (bar_height - frame_lines));

    // Exclusive or in color 1 shows the title inverted on the bar.
    gfx_set_rule(RULE_XOR);
    gfx_text(tx, ty, title);
}

}  // namespace

Window* win_open(uint16_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                 const char* title) {
    gfx_begin();

    Window* w = static_cast<Window*>(alloc_or_die(sizeof(Window)));
    w->background = nullptr;  // stays null unless the style saves the screen
    w->style = style;
    w->font = (style & WIN_SMALL_FONT) ? FONT_SMALL : FONT_LARGE;
    w->x1 = x1;
    w->y1 = y1;
    w->x2 = x2;
    w->y2 = y2;
    w->client_x = x1;
    w->client_y = y1;
    w->client_width = static_cast<int16_t>(x2 - x1 + 1);
    w->client_height = static_cast<int16_t>(y2 - y1 + 1);

    if (style & WIN_SAVE) {
        SavedArea area = saved_area(w);
        w->background = alloc_or_die(area.size);
        // Where the 16-bit size wrapped below what the clipped area needs,
        // the service refuses the copy and writes nothing. Zeroed, the block
        // then holds an empty image, and win_close puts back no stale bytes.
        // A block the copy fills exactly needs no clearing first.
        const long width = long{area.x2} - x1 + 1, height = long{area.y2} - y1 + 1;
        const bool filled =
            width > 0 && height > 0 && (width + 7) / 8 * height + IMAGE_HEADER_SIZE == area.size;
        if (!filled) std::memset(w->background, 0, area.size);
        gfx_get_image(x1, y1, area.x2, area.y2, w->background, area.size);
    }

    // The pattern is set for every window, shadow or not.
    gfx_set_pattern(WIN_HALFTONE);
    gfx_set_rule(RULE_REPLACE);
    if (style & WIN_SHADOW) draw_shadow(w);

    gfx_set_color(0);
    gfx_rect(x1, y1, x2, y2, GFX_SOLID);
    gfx_set_color(1);

    // Innermost line first, the outer edge last.
    int16_t frame_lines = static_cast<int16_t>(style & WIN_FRAME_MASK);
    for (int16_t n = static_cast<int16_t>(frame_lines - 1); n >= 0; --n) {
        gfx_rect(x1 + n, y1 + n, x2 - n, y2 - n, GFX_OUTLINE);
    }
    win_inset(w, frame_lines);

    if (title) draw_title(w, frame_lines, title);

    gfx_end();
    return w;
}

void win_close(Window* window) {
    if (window->style & WIN_SAVE) {
        SavedArea area = saved_area(window);
        gfx_put_image(window->x1, window->y1, RULE_REPLACE, window->background, area.size);
        plat_free(window->background);
    }
    plat_free(window);
}

void win_inset(Window* window, int16_t n) {
    window->client_x = static_cast<int16_t>(window->client_x + n);
    window->client_y = static_cast<int16_t>(window->client_y + n);
    window->client_width = static_cast<int16_t>(window->client_width - 2 * n);
    window->client_height = static_cast<int16_t>(window->client_height - 2 * n);
}
