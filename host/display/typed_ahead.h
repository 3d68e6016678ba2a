// Keys answer only the box their typist saw. At each key wait a display
// asks whether the box that waits is another one than the box the keys
// typed so far were meant for; when it is, the keys that arrived before it
// was shown are dropped, so that a held Enter or a paste answers the box on
// the screen and none of those after it unseen. Typing within one box (Tab
// then Enter, a name in an edit field) is kept, however fast.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/display/screen_boxes.h"
#include "machine/machine.h"

namespace zh {

class TypedAhead {
public:
    // At a key wait, with the screen about to be shown and its boxes: true
    // when another box waits than at the last key wait. That is so at the
    // first wait; when the focused window is another one (elsewhere or of
    // another size); after a key that may have answered the box (Enter or
    // Space on a highlighted button or where no button is read, Esc, F9,
    // F10); and when the screen changed though no key was passed (a key
    // script answered, or the program drew by itself).
    bool another_box(const zm::Screen& screen, const ScreenBoxes& boxes);
    // A key typed at this wait went to the program; true when it may have
    // answered the box (see another_box).
    bool passed(uint16_t key);

private:
    bool waited_ = false;
    std::array<uint8_t, zm::Screen::STRIDE * zm::Screen::HEIGHT> shown_{};
    PixelBox focused_;
    bool highlighted_ = false;  // a button of the box shows highlighted
    bool read_ = false;         // its buttons were read
    bool passed_ = false, may_answer_ = false;
};

// A held key repeats about 30 times a second; keys pressed one by one come
// further apart than this.
inline constexpr std::chrono::milliseconds HELD_KEY_REPEAT{150};

// A key as it arrived, at a time in milliseconds from any fixed moment.
struct TimedKey {
    uint16_t key;
    std::chrono::milliseconds at;
    bool clicked = false;  // typed for a click on a drawn button: a press of its own
};

// A held key answers one box. Once a key has answered a box, the same key
// arriving again less than HELD_KEY_REPEAT after its previous arrival is
// the key's auto-repeat, not a press for the next box: it is dropped, and
// so is each repeat after it, until a pause or another key. A deliberate
// second press (after a pause) counts as ever.
class HeldKey {
public:
    // A key arrived (taken or not): true when it repeats the held key.
    bool repeats(const TimedKey& key);
    // A key that arrived then went to the program and may have answered
    // its box.
    void answered(const TimedKey& key);

private:
    std::optional<TimedKey> held_;  // with the time of its latest arrival
};

// The line for the error stream at the end that `not_taken` keys typed
// ahead of their box were dropped, then that `held` repeats of a held key
// were; empty for none.
std::string typed_ahead_note(int not_taken, int held = 0);

}  // namespace zh
