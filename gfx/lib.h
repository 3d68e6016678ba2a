// Library start and stop, the graphics-service test, the model
// identification and the one exit for fatal errors.
#pragma once

#include <cstdint>

extern int16_t model_code;        // 95, 100 or 0
extern int16_t cgagraph_was_run;  // 1 once lib_init tried the CGAGRAPH program

int16_t lib_init(int16_t full);
int16_t lib_exit(int16_t leave_graphics);
int16_t gfx_available();
int16_t gfx_enter();
uint16_t gfx_leave();
int16_t detect_model();
[[noreturn]] void fatal_error(const char* message, int16_t exit_code);

// Back to the state of a freshly loaded program (for tests).
void lib_reset();
