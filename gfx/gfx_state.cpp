#include "gfx/gfx_state.h"

int16_t bracket_depth = 0;

void gfx_copy_state(GfxState* target) { *target = gfx_mirror; }

// Sends every field through its setter, so the mirror ends equal to state.
// The order is fixed: pen, font, line style, color, pattern, rule.
void gfx_apply_state(const GfxState* state) {
    gfx_move_to(state->pen_x, state->pen_y);
    gfx_set_font(state->font);
    gfx_set_line_style(state->line_style);
    gfx_set_color(state->color);
    gfx_set_pattern(state->pattern);
    gfx_set_rule(state->rule);
}

void gfx_begin() { ++bracket_depth; }

void gfx_end() {
    --bracket_depth;
    // Only the outermost close re-sends; nothing is restored.
    if (bracket_depth == 0) gfx_apply_state(&gfx_mirror);
}

void gfx_invert_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    gfx_begin();
    gfx_set_rule(RULE_XOR);  // color 1 inverts
    gfx_set_color(1);
    gfx_rect(x1, y1, x2, y2, GFX_SOLID);
    gfx_set_rule(RULE_REPLACE);
    gfx_end();
}

void gfx_fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t color) {
    gfx_begin();
    gfx_set_color(color);
    gfx_set_rule(RULE_REPLACE);
    gfx_rect(x1, y1, x2, y2, GFX_SOLID);
    gfx_set_color(1);
    gfx_end();
}

void gfx_reset_brackets() { bracket_depth = 0; }
