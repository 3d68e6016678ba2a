// The message box: a formatted, centred text with an optional input field
// and a row of push buttons, run as one dialog.
#pragma once

#include <cstdarg>
#include <cstdint>

struct Dialog;
struct DialogItem;

inline constexpr int MSG_FORMAT_SIZE = 1024;
inline constexpr int MSG_MAX_LINES = 10;
inline constexpr int MSG_MAX_BUTTONS = 5;

extern Dialog msg_dialog;
extern DialogItem msg_items[1 + MSG_MAX_BUTTONS];

int16_t msg_box(const char* title, const char* format, char* input, const char* buttons, ...);
int16_t msg_box_v(const char* title, const char* format, char* input, const char* buttons,
                  va_list args);
int16_t split_bars(char** pieces, char* text, int16_t max_pieces);

// Back to the records of a freshly loaded program (for tests).
void msg_reset();
