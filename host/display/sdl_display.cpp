#include "host/display/sdl_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/display/sdl_keys.h"
#include "host/display/sdl_library.h"
#include "host/display/window_placement.h"
#include "system/keyscript.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZEBFIX_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEBFIX_LSAN 1
#endif
#endif
#ifdef ZEBFIX_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace zh {

namespace {

// The system libraries behind SDL's video (D-Bus, the GL drivers) keep
// allocations for the life of the process that the leak checker of a
// sanitizer build would report as ours; they are not.
struct SystemAllocations {
#ifdef ZEBFIX_LSAN
    SystemAllocations() { __lsan_disable(); }
    ~SystemAllocations() { __lsan_enable(); }
#endif
};

// SDL and the libraries behind it (libwayland, Mesa, D-Bus) write their
// complaints straight to the error stream while video starts, a window
// opens or SDL stops; the terminal is the user's, so they go nowhere. What
// matters comes back through SDL_GetError.
class QuietErrorStream {
public:
    QuietErrorStream() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0) ::close(nowhere);
    }
    ~QuietErrorStream() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietErrorStream(const QuietErrorStream&) = delete;
    QuietErrorStream& operator=(const QuietErrorStream&) = delete;

private:
    int saved_ = -1;
};

// SDL's own log, which would go to the error stream at any time.
void drop_log(void*, int, SDL_LogPriority, const char*) {}

bool variable_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// "DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0" or both, for messages.
std::string named_servers() {
    std::string names;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!variable_set(name)) continue;
        if (!names.empty()) names += " or ";
        names += std::string(name) + "=" + std::getenv(name);
    }
    return names.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY" : names;
}

// Starts SDL's video on the display servers the environment names, so SDL
// neither probes drivers for servers that are not there nor settles for one
// that draws nowhere; an SDL_VIDEODRIVER of the user's own is honoured.
bool start_video(const SdlLibrary& sdl, std::string& error) {
    std::string drivers;
    if (variable_set("DISPLAY")) drivers = "x11";
    if (variable_set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (!drivers.empty()) sdl.SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (variable_set("SDL_VIDEODRIVER"))
            error = std::string("cannot start SDL video (SDL_VIDEODRIVER=") +
                    std::getenv("SDL_VIDEODRIVER") + "): " + sdl.GetError();
        else
            error = "cannot open a window: no display server answers at " + named_servers();
        return false;
    }
    // A window nobody can see would wait for keys forever.
    const char* driver = sdl.GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        error = std::string("cannot open a window: SDL video driver '") +
                (driver ? driver : "none") + "' shows nothing";
        return false;
    }
    return true;
}

// The usable area of the first display (the desktop less panels and docks),
// else its whole area; empty when SDL knows neither.
DesktopArea usable_area(const SdlLibrary& sdl) {
    SDL_Rect bounds{};
    if (sdl.GetDisplayUsableBounds(0, &bounds) != 0 && sdl.GetDisplayBounds(0, &bounds) != 0)
        return DesktopArea{};
    return DesktopArea{bounds.x, bounds.y, bounds.w, bounds.h};
}

}  // namespace

std::unique_ptr<SdlDisplay> SdlDisplay::open(int scale, const std::string& title,
                                             const BoxKeys& keys, std::string& error) {
    const SdlLibrary* library = sdl_library(error);
    if (!library) return nullptr;
    const SdlLibrary& sdl = *library;
    std::unique_ptr<SdlDisplay> display(new SdlDisplay(sdl, title, keys));
    [[maybe_unused]] SystemAllocations system_allocations;
    QuietErrorStream quiet;
    sdl.LogSetOutputFunction(drop_log, nullptr);
    if (!start_video(sdl, error)) return nullptr;
    sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels when scaled

    const DesktopArea area = usable_area(sdl);
    WindowPlacement placement = place_window(area, WindowBorders{}, scale);
    display->shown_title_ = title + " - " + key_line(keys, ScreenBoxes{});
    display->window_ = sdl.CreateWindow(display->shown_title_.c_str(), placement.x, placement.y,
                                        zm::Screen::WIDTH * placement.scale,
                                        zm::Screen::HEIGHT * placement.scale, SDL_WINDOW_SHOWN);
    if (!display->window_) {
        error = std::string("cannot open a window: ") + sdl.GetError();
        return nullptr;
    }
    // The window manager's frame is known only once the window is shown;
    // place the window again so the frame fits on the desktop as well.
    WindowBorders borders;
    if (sdl.GetWindowBordersSize(display->window_, &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) == 0) {
        const WindowPlacement framed = place_window(area, borders, scale);
        if (framed.scale != placement.scale)
            sdl.SetWindowSize(display->window_, zm::Screen::WIDTH * framed.scale,
                              zm::Screen::HEIGHT * framed.scale);
        if (framed.x != placement.x || framed.y != placement.y)
            sdl.SetWindowPosition(display->window_, framed.x, framed.y);
    }

    display->renderer_ = sdl.CreateRenderer(display->window_, -1, 0);
    if (!display->renderer_) {
        // No accelerated renderer (a plain X server, for one): draw in software.
        display->renderer_ = sdl.CreateRenderer(display->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!display->renderer_) {
        error = std::string("cannot draw in the window: ") + sdl.GetError();
        return nullptr;
    }
    display->texture_ =
        sdl.CreateTexture(display->renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          zm::Screen::WIDTH, zm::Screen::HEIGHT);
    if (!display->texture_) {
        error = std::string("cannot make the screen texture: ") + sdl.GetError();
        return nullptr;
    }
    sdl.StartTextInput();
    display->present();
    return display;
}

SdlDisplay::~SdlDisplay() {
    const SdlLibrary& sdl = sdl_;
    QuietErrorStream quiet;
    if (texture_) sdl.DestroyTexture(texture_);
    if (renderer_) sdl.DestroyRenderer(renderer_);
    if (window_) sdl.DestroyWindow(window_);
    sdl.Quit();  // also when the video subsystem never started
}

void SdlDisplay::present() {
    const SdlLibrary& sdl = sdl_;
    sdl.UpdateTexture(texture_, nullptr, pixels_.data(),
                      zm::Screen::WIDTH * static_cast<int>(sizeof(uint32_t)));
    sdl.RenderClear(renderer_);
    sdl.RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl.RenderPresent(renderer_);
}

bool SdlDisplay::follow_texts(const std::vector<zm::DrawnText>& texts) {
    texts_ = &texts;
    return true;
}

void SdlDisplay::retitle(const ScreenBoxes& boxes) {
    const std::string title = title_ + " - " + key_line(box_keys_, boxes, 0, "", not_taken_);
    if (title == shown_title_) return;
    shown_title_ = title;
    sdl_.SetWindowTitle(window_, title.c_str());
}

void SdlDisplay::show(const zm::Screen& screen) {
    static const std::vector<zm::DrawnText> no_texts;
    const ScreenBoxes boxes = read_screen_boxes(screen, texts_ ? *texts_ : no_texts);
    if (typed_ahead_.another_box(screen, boxes)) {
        // Right before the box is presented: whatever was typed until now
        // was typed without it.
        not_taken_ = drop_typed_ahead();
        not_taken_total_ += not_taken_;
    }
    if (pixels_.update(screen)) present();
    retitle(boxes);
    boxes_ = boxes;
    pump();
}

int SdlDisplay::drop_typed_ahead() {
    pump();
    const int dropped = static_cast<int>(keys_.size());
    // A held key goes on repeating through the box's change.
    for (const TimedKey& key : keys_) held_.repeats(key);
    keys_.clear();
    return dropped;
}

std::string SdlDisplay::closing_note() const {
    return typed_ahead_note(not_taken_total_, held_dropped_);
}

void SdlDisplay::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_RESTORED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                present();
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& sym = event.key.keysym;
            uint16_t key = sdl_key_word(sym.sym, sym.mod);
            drop_next_text_ = key && (sym.mod & KMOD_ALT) && sym.sym >= SDLK_a && sym.sym <= SDLK_z;
            if (key) keys_.push_back({key, std::chrono::milliseconds(event.key.timestamp)});
            break;
        }
        // A button is answered when the press and the release are both on
        // it, as a push button takes a click; its keys go in as typed keys.
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT)
                pressed_button_ = button_under(event.button.x, event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && pressed_button_ >= 0 &&
                button_under(event.button.x, event.button.y) == pressed_button_)
                for (const std::string& name :
                     answer_keys(box_keys_, boxes_, static_cast<size_t>(pressed_button_)))
                    keys_.push_back({zm::key_word_for_name(name),
                                     std::chrono::milliseconds(event.button.timestamp), true});
            pressed_button_ = -1;
            break;
        case SDL_TEXTINPUT:
            if (drop_next_text_) {
                drop_next_text_ = false;
                break;
            }
            for (uint16_t key : sdl_text_key_words(event.text.text))
                keys_.push_back({key, std::chrono::milliseconds(event.text.timestamp)});
            break;
        default:
            break;
    }
}

int SdlDisplay::button_under(int x, int y) const {
    int width = 0, height = 0;
    sdl_.GetWindowSize(window_, &width, &height);
    if (width <= 0 || height <= 0) return -1;
    // The screen is stretched over the whole window.
    return button_at(boxes_, x * zm::Screen::WIDTH / width, y * zm::Screen::HEIGHT / height);
}

void SdlDisplay::pump() {
    const SdlLibrary& sdl = sdl_;
    SDL_Event event;
    while (sdl.PollEvent(&event)) handle(event);
}

bool SdlDisplay::key_waiting() {
    pump();
    // A held key's repeats go now, so that a key said to wait is one the
    // program gets.
    while (!keys_.empty() && held_.repeats(keys_.front())) {
        keys_.pop_front();
        ++held_dropped_;
    }
    return !closed_ && !keys_.empty();
}

bool SdlDisplay::wait_key(uint16_t& key) {
    const SdlLibrary& sdl = sdl_;
    for (;;) {
        if (closed_) return false;
        if (!keys_.empty()) {
            const TimedKey next = keys_.front();
            keys_.pop_front();
            if (held_.repeats(next)) {
                ++held_dropped_;
                continue;
            }
            if (typed_ahead_.passed(next.key)) held_.answered(next);
            key = next.key;
            return true;
        }
        SDL_Event event;
        if (!sdl.WaitEvent(&event)) {
            // The event system itself failed: nothing more can come.
            closed_ = true;
            return false;
        }
        handle(event);
    }
}

}  // namespace zh
