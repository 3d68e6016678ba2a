// What the push button and the edit field do alike: find their place on
// the screen, redraw through the item's own handler, follow the focus, and
// answer while they hold no private record.
#pragma once

#include <cstdint>

struct Dialog;
struct DialogItem;

// The item's top left corner on the screen: the dialog window's client
// origin plus the item's position. False, with nothing stored, while the
// dialog has no window to draw in.
bool control_origin(const Dialog* dialog, const DialogItem* item, int16_t* x, int16_t* y);

// Sends ITEM_DRAW to the item's own handler rather than drawing directly,
// so that a handler wrapped around the control sees its redraws too.
int16_t control_redraw(Dialog* dialog, DialogItem* item);

// ITEM_FOCUS and ITEM_BLUR: records in *focused whether the control now holds
// the focus, then redraws. The controls never refuse the focus nor keep it,
// so the answer is 1.
int16_t control_focus(int16_t msg, int16_t* focused, Dialog* dialog, DialogItem* item);

// After a kind-0 ITEM_SET changed what the control shows: redraws while the
// dialog window is open (a value preset before dlg_open draws nothing).
// Answers 1.
int16_t control_changed(Dialog* dialog, DialogItem* item);

// The answer of a control whose item holds no private record, never
// initialised or already destroyed: 1 to ITEM_DESTROY, since there is
// nothing to release and DLG_DESTROY may go on; 0 to every other message.
int16_t control_without_record(int16_t msg);
