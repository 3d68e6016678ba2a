#include "host/display/display.h"

#include <cstdlib>

#include "host/display/braille.h"
#include "host/display/braille_display.h"
#include "host/display/sdl_display.h"
#include "host/display/text_display.h"

namespace zh {

namespace {

bool display_server_named() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Said after every reason a window could not open.
constexpr char WINDOW_ALTERNATIVE[] = "; try --display text, or --display braille";

bool open_window(int scale, const std::string& title, const BoxKeys& keys,
                 std::unique_ptr<Display>& opened, std::string& error) {
    // SDL would probe every driver it knows and print their complaints; a
    // chosen SDL_VIDEODRIVER (kmsdrm on a console, say) is still honoured.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!display_server_named() && !(driver && *driver)) {
        error = std::string("cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set") +
                WINDOW_ALTERNATIVE;
        return false;
    }
    opened = SdlDisplay::open(scale, title, keys, error);
    if (!opened) error += WINDOW_ALTERNATIVE;
    return opened != nullptr;
}

bool open_braille(const BoxKeys& keys, std::unique_ptr<Display>& opened, std::string& error) {
    opened = BrailleDisplay::open(keys, error);
    return opened != nullptr;
}

bool open_text(const BoxKeys& keys, std::unique_ptr<Display>& opened, std::string& error) {
    opened = TextDisplay::open(keys, error);
    return opened != nullptr;
}

// The braille display when the terminal holds the whole screen and its
// status line, the text display otherwise.
bool open_terminal(const BoxKeys& keys, std::unique_ptr<Display>& opened, std::string& error) {
    int cols = 0, rows = 0;
    terminal_size(cols, rows);
    if (cols >= BRAILLE_COLS && rows > BRAILLE_ROWS) return open_braille(keys, opened, error);
    return open_text(keys, opened, error);
}

}  // namespace

bool open_display(DisplayChoice choice, int scale, const std::string& title, const BoxKeys& keys,
                  std::unique_ptr<Display>& opened, std::string& error) {
    opened.reset();
    switch (choice) {
        case DisplayChoice::none:
            return true;
        case DisplayChoice::window:
            return open_window(scale, title, keys, opened, error);
        case DisplayChoice::braille:
            return open_braille(keys, opened, error);
        case DisplayChoice::text:
            return open_text(keys, opened, error);
        case DisplayChoice::automatic: {
            // Whatever cannot be opened is passed over; none is the last resort.
            std::string ignored;
            if (display_server_named() && open_window(scale, title, keys, opened, ignored))
                return true;
            if (TerminalMode::available()) open_terminal(keys, opened, ignored);
            return true;
        }
    }
    return true;
}

}  // namespace zh
