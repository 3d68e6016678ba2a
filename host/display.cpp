#include "host/display.h"

#include <cstdlib>

#include "host/sdl_display.h"
#include "host/terminal_display.h"

namespace zh {

namespace {

bool display_server_named() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool open_window(int scale, const std::string& title, OpenedDisplay& opened,
                 std::string& error) {
    // SDL would probe every driver it knows and print their complaints; a
    // chosen SDL_VIDEODRIVER (kmsdrm on a console, say) is still honoured.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!display_server_named() && !(driver && *driver)) {
        error = "cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    auto window = SdlDisplay::open(scale, title, error);
    if (!window) return false;
    opened.device = std::move(window);
    return true;
}

bool open_terminal(OpenedDisplay& opened, std::string& error) {
    auto terminal = TerminalDisplay::open(error);
    if (!terminal) return false;
    opened.terminal = terminal.get();
    opened.device = std::move(terminal);
    return true;
}

}  // namespace

bool open_display(DisplayChoice choice, int scale, const std::string& title,
                  OpenedDisplay& opened, std::string& error) {
    opened = OpenedDisplay{};
    switch (choice) {
        case DisplayChoice::none:
            return true;
        case DisplayChoice::window:
            return open_window(scale, title, opened, error);
        case DisplayChoice::terminal:
            return open_terminal(opened, error);
        case DisplayChoice::automatic: {
            // Whatever cannot be opened is passed over; none is the last resort.
            std::string ignored;
            if (display_server_named() && open_window(scale, title, opened, ignored)) return true;
            if (TerminalMode::available()) open_terminal(opened, ignored);
            return true;
        }
    }
    return true;
}

}  // namespace zh
