// How zebfix's boxes are answered, in few enough words for a window title:
// Esc, F9 and F10 answer every box as its first button does (Proceed, Yes,
// OK), which Enter presses while it is highlighted, as it is at first.
#pragma once

namespace zh {

inline constexpr char ZEBFIX_ANSWER_KEYS[] =
    "Enter: highlighted, Esc F9 F10: first button, Tab: move, Alt+letter: hot key";

}  // namespace zh
