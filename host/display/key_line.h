// The key line every display shows (the terminals' status line, the
// window's title, the page's hints): what Enter, Esc, F9, F10, Tab and the
// Alt+letter hot keys do in the box on the screen, in the box's own words
// where the display can read them (its button captions), else in the
// program's general words.
#pragma once

#include <string>
#include <vector>

#include "host/display/screen_boxes.h"

namespace zh {

// What a program's boxes make of the keys, as its host tells the displays.
struct BoxKeys {
    // What Esc and F9 answer, and what F10 answers: empty for the box's
    // first button, else the program's word ("cancel").
    std::string escape;
    std::string f10;
    // What Enter does where no button is highlighted (in an edit field).
    std::string enter_elsewhere = "next";
    // Whether the boxes hold nothing but buttons, so Tab goes round them.
    bool buttons_only = false;
    // The line where the screen shows no box whose buttons can be read.
    std::string general;
    // Said before everything else, e.g. that the run writes nothing, and
    // in fewer words where the line is short (its part before the ':'
    // where even that is too long).
    std::string banner;
    std::string banner_short;
};

// How zebfix's boxes are answered: Esc, F9 and F10 answer every box as its
// first button does (Proceed, Yes, OK).
BoxKeys zebfix_box_keys(bool dry_run);

// The key line for the box on the screen in at most `width` characters (0:
// no limit): the longest of its wordings that fits, with `ending` added
// when that fits too. `not_taken` keys typed before the box showed were
// dropped; the line says so first, after the banner.
std::string key_line(const BoxKeys& keys, const ScreenBoxes& boxes, int width = 0,
                     const std::string& ending = "", int not_taken = 0);

// The keys that answer the box on the screen with its button `index` (a
// pointer's press on it, an answer button beside the screen), as key
// scripts name them: Tab or Shift+Tab to highlight it from the highlighted
// button, whichever needs fewer presses, then Enter. Empty for no such
// button.
std::vector<std::string> answer_keys(const BoxKeys& keys, const ScreenBoxes& boxes, size_t index);

}  // namespace zh
