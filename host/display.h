// Chooses and opens the display a run uses: window, terminal or none.
#pragma once

#include <memory>
#include <string>

#include "host/options.h"
#include "machine/machine.h"

namespace zh {

class TerminalDisplay;

struct OpenedDisplay {
    std::unique_ptr<zm::KeyDevice> device;  // null for no display
    TerminalDisplay* terminal = nullptr;    // set when the device is the terminal
};

// Opens what `choice` asks for. auto: a window when DISPLAY or
// WAYLAND_DISPLAY is set and SDL's video starts, else the terminal when
// standard input and output are terminals, else none. False with a message
// when an explicitly chosen display cannot be opened.
bool open_display(DisplayChoice choice, int scale, const std::string& title,
                  OpenedDisplay& opened, std::string& error);

}  // namespace zh
