#include "host/display/typed_ahead.h"

#include <algorithm>

#include "host/command_line/program_name.h"
#include "kbd/keys.h"

namespace zh {

bool TypedAhead::another_box(const zm::Screen& screen, const ScreenBoxes& boxes) {
    const bool changed = !waited_ || screen.bits() != shown_;
    const bool another =
        !waited_ || boxes.focused != focused_ || may_answer_ || (changed && !passed_);
    waited_ = true;
    shown_ = screen.bits();
    focused_ = boxes.focused;
    read_ = !boxes.buttons.empty();
    highlighted_ = std::any_of(boxes.buttons.begin(), boxes.buttons.end(),
                               [](const BoxButton& button) { return button.highlighted; });
    passed_ = may_answer_ = false;
    return another;
}

void TypedAhead::passed(uint16_t key) {
    passed_ = true;
    switch (key_reduce(key)) {
        case KEY_ENTER:
        case KEY_SPACE:
            // In an edit field they move on or type a blank.
            may_answer_ = may_answer_ || highlighted_ || !read_;
            break;
        case KEY_ESC:
        case KEY_F9:
        case KEY_F10:
            may_answer_ = true;
            break;
        default:
            break;
    }
}

std::string typed_ahead_note(int not_taken) {
    if (not_taken == 0) return "";
    return std::string(program_name()) + ": " + std::to_string(not_taken) +
           (not_taken == 1 ? " key" : " keys") +
           " typed before their box was shown went to no box\n";
}

}  // namespace zh
