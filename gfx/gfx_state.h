// Drawing brackets: the outermost close re-sends the whole mirror so that the
// service holds exactly what the mirror records.
#pragma once

#include <cstdint>

#include "gfx/gfx_calls.h"

extern int16_t bracket_depth;

void gfx_copy_state(GfxState* target);
void gfx_apply_state(const GfxState* state);
void gfx_begin();
void gfx_end();
void gfx_invert_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void gfx_fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t color);

// Depth back to 0 (for tests).
void gfx_reset_brackets();
