#include "host/display/sdl_display.h"

#include <cstring>

#include "host/display/sdl_keys.h"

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

// A pale LCD with dark dots.
constexpr uint32_t DARK_PIXEL = 0xFF1A1A1A;
constexpr uint32_t LIGHT_PIXEL = 0xFFD8DEC8;

}  // namespace

std::unique_ptr<SdlDisplay> SdlDisplay::open(int scale, const std::string& title,
                                             std::string& error) {
    std::unique_ptr<SdlDisplay> display(new SdlDisplay());
    [[maybe_unused]] SystemAllocations system_allocations;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // Without a display server SDL may still start a driver that draws
    // nowhere; a window nobody can see would wait for keys forever.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        error = std::string("cannot open a window: no display server (SDL video driver '") +
                (driver ? driver : "none") + "')";
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels when scaled

    display->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, zm::Screen::WIDTH * scale,
                                        zm::Screen::HEIGHT * scale, SDL_WINDOW_SHOWN);
    if (!display->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    display->renderer_ = SDL_CreateRenderer(display->window_, -1, 0);
    if (!display->renderer_) {
        // No accelerated renderer (a plain X server, for one): draw in software.
        display->renderer_ = SDL_CreateRenderer(display->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!display->renderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    display->texture_ =
        SDL_CreateTexture(display->renderer_, SDL_PIXELFORMAT_ARGB8888,
                          SDL_TEXTUREACCESS_STREAMING, zm::Screen::WIDTH, zm::Screen::HEIGHT);
    if (!display->texture_) {
        error = std::string("cannot make the screen texture: ") + SDL_GetError();
        return nullptr;
    }
    display->pixels_.assign(static_cast<size_t>(zm::Screen::WIDTH) * zm::Screen::HEIGHT,
                            LIGHT_PIXEL);
    SDL_StartTextInput();
    display->present();
    return display;
}

SdlDisplay::~SdlDisplay() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();  // also when the video subsystem never started
}

void SdlDisplay::present() {
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(),
                      zm::Screen::WIDTH * static_cast<int>(sizeof(uint32_t)));
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlDisplay::show(const zm::Screen& screen) {
    for (int y = 0; y < zm::Screen::HEIGHT; ++y) {
        uint32_t* row = &pixels_[static_cast<size_t>(y) * zm::Screen::WIDTH];
        for (int x = 0; x < zm::Screen::WIDTH; ++x)
            row[x] = screen.pixel(x, y) ? DARK_PIXEL : LIGHT_PIXEL;
    }
    present();
    pump();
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
            if (key) keys_.push_back(key);
            break;
        }
        case SDL_TEXTINPUT:
            if (drop_next_text_) {
                drop_next_text_ = false;
                break;
            }
            for (uint16_t key : sdl_text_key_words(event.text.text)) keys_.push_back(key);
            break;
        default:
            break;
    }
}

void SdlDisplay::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

bool SdlDisplay::key_waiting() {
    pump();
    return !closed_ && !keys_.empty();
}

bool SdlDisplay::wait_key(uint16_t& key) {
    for (;;) {
        if (closed_) return false;
        if (!keys_.empty()) {
            key = keys_.front();
            keys_.pop_front();
            return true;
        }
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) {
            // The event system itself failed: nothing more can come.
            closed_ = true;
            return false;
        }
        handle(event);
    }
}

}  // namespace zh
