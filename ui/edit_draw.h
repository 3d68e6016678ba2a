// Drawing of the edit field, used by its handler.
#pragma once

#include <cstdint>

struct Dialog;
struct DialogItem;
struct EditData;

// Draws label, dotted frame, visible text and (with the focus) the cursor.
// Answers 1; draws nothing while the dialog has no window to draw in.
int16_t edit_draw(const Dialog* dialog, const DialogItem* item, EditData* data);
