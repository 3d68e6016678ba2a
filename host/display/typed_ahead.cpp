/*
 * Tells keys meant for the box on screen from keys that came too early or repeat by themselves.
 * TypedAhead keeps what the last key wait showed: another_box compares the new screen with it and
 * replaces it, and passed notes what the keys since then may have done, so passed belongs between
 * two calls of another_box. HeldKey works separately, on arrival times alone.
 */
#include "host/display/typed_ahead.h"

#include <algorithm>

#include "host/command_line/program_name.h"
#include "kbd/keys.h"

namespace zh {

bool TypedAhead::another_box(const zm::Screen& screen, const ScreenBoxes& boxes) {
    const bool changed = !waited_ || screen.bits() != shown_;
    // A changed screen counts only when no key was passed, since a key typed into the same box may
    // change the screen too.
    const bool another =
        !waited_ || boxes.focused != focused_ || may_answer_ || (changed && !passed_);
    waited_ = true;
    shown_ = screen.bits();
    focused_ = boxes.focused;
    read_ = !boxes.buttons.empty();
    highlighted_ = std::any_of(boxes.buttons.begin(), boxes.buttons.end(),
                               [](const BoxButton& button) { return button.highlighted; });
    // Cleared only after the result above has read them, so they cover just the keys between two
    // waits.
    passed_ = may_answer_ = false;
    return another;
}

bool TypedAhead::passed(uint16_t key) {
    passed_ = true;
    bool answers = false;
    switch (key_reduce(key)) {
        case KEY_ENTER:
        case KEY_SPACE:
            // In an edit field they move on or type a blank.
            answers = highlighted_ || !read_;
            break;
        case KEY_ESC:
        case KEY_F9:
        case KEY_F10:
            answers = true;
            break;
        default:
            break;
    }
    // Kept once set: an Enter followed by a Tab still makes the next wait count as another box.
    may_answer_ = may_answer_ || answers;
    return answers;
}

bool HeldKey::repeats(const TimedKey& key) {
    if (held_ && !key.clicked && held_->key == key.key && key.at - held_->at < HELD_KEY_REPEAT) {
        // The gap is measured from the latest arrival, not from the answer: arrivals at 0, 100 and
        // 200 ms all belong to one held key, though 200 exceeds the limit of 150.
        held_->at = key.at;
        return true;
    }
    held_.reset();  // a pause, or another key
    return false;
}

void HeldKey::answered(const TimedKey& key) { held_ = key; }

std::string typed_ahead_note(int not_taken, int held) {
    std::string note;
    if (not_taken > 0)
        note += std::string(program_name()) + ": " + std::to_string(not_taken) +
                (not_taken == 1 ? " key" : " keys") +
                " typed before their box was shown went to no box\n";
    if (held > 0)
        note += std::string(program_name()) + ": " + std::to_string(held) +
                (held == 1 ? " repeat" : " repeats") +
                " of a held key after it had answered a box went to no box\n";
    return note;
}

}  // namespace zh
