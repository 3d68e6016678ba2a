// The key line every display shows (the terminals' status line, the
// window's title, the page's hints): what Enter, Esc, F9, F10, Tab and the
// Alt+letter hot keys do in the box on the screen, in the box's own words
// where the display can read them (its button captions), else in the
// program's general words.
#pragma once

#include <string>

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
    // Said before everything else, e.g. that the run writes nothing.
    std::string banner;
};

// How zebfix's boxes are answered: Esc, F9 and F10 answer every box as its
// first button does (Proceed, Yes, OK).
BoxKeys zebfix_box_keys(bool dry_run);

// The key line for the box on the screen in at most `width` characters (0:
// no limit): the longest of its wordings that fits, with `ending` added
// when that fits too.
std::string key_line(const BoxKeys& keys, const ScreenBoxes& boxes, int width = 0,
                     const std::string& ending = "");

}  // namespace zh
