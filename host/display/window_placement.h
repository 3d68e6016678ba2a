// Where the window goes and how large it is: chosen from the desktop's
// usable area (the screen less panels and docks) and the frame the window
// manager draws around the window, so the whole window is on screen.
#pragma once

namespace zh {

struct DesktopArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window manager's frame around the window's drawing area, in pixels.
struct WindowBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

struct WindowPlacement {
    int scale = 1;
    int x = 0, y = 0;  // the drawing area's top left corner
};

// The largest scale the window may take when none is asked for.
inline constexpr int MAX_CHOSEN_SCALE = 4;

// The scale is requested_scale when it is not 0; otherwise the largest from
// 1 to MAX_CHOSEN_SCALE at which the framed window fits the area, and 1 when
// none does. The window is centred in the area; one too large for it keeps
// its frame's top left corner in the area, so its title bar can be reached.
WindowPlacement place_window(DesktopArea area, WindowBorders borders, int requested_scale);

}  // namespace zh
