// A display shows the handheld's screen and types its keys. Each kind lives
// in a file pair of its own (sdl_display, braille_display, text_display);
// this header is what the session sees of them, and the choice between them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/display/display_choice.h"
#include "host/display/key_line.h"
#include "machine/machine.h"

namespace zh {

class Display : public zm::KeyDevice {
public:
    // Whether it draws on the terminal, whose alternate screen would swallow
    // the error stream while the display is open.
    virtual bool on_terminal() const { return false; }
    // Hands it the machine's list of text requests, which stays valid while
    // the machine runs; true when the display reads them (then the machine
    // has to keep them).
    virtual bool follow_texts(const std::vector<zm::DrawnText>& /*texts*/) { return false; }
    // The line that says what ended a key wait (a signal, Ctrl+C), empty
    // when nothing did: the first thing said once the display is closed.
    virtual std::string interruption() const { return {}; }
    // A line for the error stream once the display is closed, empty when it
    // has nothing to say.
    virtual std::string closing_note() const { return {}; }
};

// Opens what `choice` asks for; `opened` stays null for no display. auto: a
// window when DISPLAY or WAYLAND_DISPLAY is set and SDL's video starts, else
// when the process has a terminal (standard input and output, or
// /dev/tty) the braille display if the terminal has 320 x 51
// cells and the text display if not, else none. The
// window's title is `title` and the key line for the box on the screen, the
// terminal displays show that line below the screen.
// False with a message when an explicitly chosen display cannot be opened.
bool open_display(DisplayChoice choice, int scale, const std::string& title, const BoxKeys& keys,
                  std::unique_ptr<Display>& opened, std::string& error);

}  // namespace zh
