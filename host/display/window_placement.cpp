#include "host/display/window_placement.h"

#include <algorithm>

#include "machine/screen.h"

namespace zh {

namespace {

// The position of the drawing area along one axis: the framed window
// centred in the area, or at the area's start when it does not fit.
int centred(int area_start, int area_length, int border_before, int border_after, int length) {
    const int spare = area_length - (border_before + length + border_after);
    return area_start + border_before + std::max(0, spare / 2);
}

bool fits(DesktopArea area, WindowBorders borders, int scale) {
    return borders.left + zm::Screen::WIDTH * scale + borders.right <= area.width &&
           borders.top + zm::Screen::HEIGHT * scale + borders.bottom <= area.height;
}

}  // namespace

WindowPlacement place_window(DesktopArea area, WindowBorders borders, int requested_scale) {
    WindowPlacement placement;
    placement.scale = requested_scale;
    if (placement.scale == 0) {
        placement.scale = 1;
        for (int scale = MAX_CHOSEN_SCALE; scale > 1; --scale) {
            if (fits(area, borders, scale)) {
                placement.scale = scale;
                break;
            }
        }
    }
    placement.x = centred(area.x, area.width, borders.left, borders.right,
                          zm::Screen::WIDTH * placement.scale);
    placement.y = centred(area.y, area.height, borders.top, borders.bottom,
                          zm::Screen::HEIGHT * placement.scale);
    return placement;
}

}  // namespace zh
