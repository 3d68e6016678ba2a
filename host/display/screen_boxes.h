// What a display can tell of the boxes on the handheld's screen from what
// the machine shows it: the pixels and the text requests. The program says
// nothing of its windows; they are found as they look: a rectangle framed by
// dark lines, with a half-tone shadow on its right and below it. The window
// that waits for the keys is the one whose frame and shadow show whole; when
// several do, the one the latest text on the screen was drawn into.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace zh {

// A rectangle of pixels, edges included; empty while right < left.
struct PixelBox {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left || bottom < top; }
    bool operator==(const PixelBox&) const = default;
};

struct BoxButton {
    std::string caption;  // its drawn text, without the blanks around it
    bool highlighted = false;
    char hot_key = 0;  // the underlined letter, in upper case; 0 when none is
    PixelBox frame{};  // the button's frame on the screen, a pointer's target
};

struct ScreenBoxes {
    PixelBox drawn;    // every dark pixel
    PixelBox focused;  // the window waiting for the keys, with its shadow
    // The focused window's buttons, top to bottom and left to right.
    std::vector<BoxButton> buttons;
    // The focused window's words: the text on its title bar, and its other
    // lines top to bottom (the message, an edit field's text), for a display
    // that says the box in words as well.
    std::string title;
    std::vector<std::string> lines;
};

// The button whose frame holds the screen pixel (x, y), as an index into
// `boxes.buttons`; -1 when there is none.
int button_at(const ScreenBoxes& boxes, int x, int y);

ScreenBoxes read_screen_boxes(const zm::Screen& screen, std::span<const zm::DrawnText> texts);

}  // namespace zh
