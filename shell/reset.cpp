/*
 * Runs the graphics, library, key queue and message resets in turn, keeping no state itself.
 */
#include "shell/reset.h"

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "gfx/lib.h"
#include "kbd/keys.h"
#include "ui/msgbox.h"

void program_reset() {
    gfx_reset_mirror();
    gfx_reset_brackets();
    lib_reset();
    key_queue_reset();
    msg_reset();
}
