// --display window: an SDL window showing the screen scaled up, and its
// keyboard as the handheld's; a click or tap on a button drawn on the screen
// types the keys that highlight and press it. Closing the window makes wait_key answer
// false, which ends the program through the machine.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <string>

#include "host/display/display.h"
#include "host/display/key_line.h"
#include "host/display/sdl_library.h"
#include "host/display/typed_ahead.h"
#include "host/display/window_pixels.h"

namespace zh {

class SdlDisplay : public Display {
public:
    // Opens a window of 640 x 200 pixels times scale, or, for scale 0, the
    // largest scale up to 4 that fits the desktop; the window is placed
    // wholly on the desktop. Null with a message when SDL's video cannot
    // start or the window cannot be made. SDL prints nothing meanwhile.
    // The title is `title` and the key line for the box on the screen.
    static std::unique_ptr<SdlDisplay> open(int scale, const std::string& title,
                                            const BoxKeys& keys, std::string& error);
    ~SdlDisplay() override;

    void show(const zm::Screen& screen) override;
    bool wait_key(uint16_t& key) override;
    bool key_waiting() override;
    bool follow_texts(const std::vector<zm::DrawnText>& texts) override;
    // How many keys typed ahead of their box were dropped.
    std::string closing_note() const override;

private:
    SdlDisplay(const SdlLibrary& sdl, const std::string& title, const BoxKeys& keys)
        : sdl_(sdl), title_(title), box_keys_(keys) {}
    // The title for the boxes on the screen, set when it changed.
    void retitle(const ScreenBoxes& boxes);
    // Drops the keys typed until now, those taken from SDL and those it
    // holds, and counts them.
    int drop_typed_ahead();
    void handle(const SDL_Event& event);
    // The button of the box on the screen under the window's point (x, y);
    // -1 for none.
    int button_under(int x, int y) const;
    void pump();
    void present();

    const SdlLibrary& sdl_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::deque<TimedKey> keys_;  // at SDL's event times
    bool closed_ = false;
    // An Alt+letter press also arrives as text input; that text is dropped.
    bool drop_next_text_ = false;
    WindowPixels pixels_;
    std::string title_;
    BoxKeys box_keys_;
    const std::vector<zm::DrawnText>* texts_ = nullptr;
    std::string shown_title_;
    // The boxes last shown, which a click answers; the button pressed on.
    ScreenBoxes boxes_;
    int pressed_button_ = -1;
    // A box takes only the keys typed once it shows (see TypedAhead).
    TypedAhead typed_ahead_;
    int not_taken_ = 0, not_taken_total_ = 0;
    // A key held down answers one box (see HeldKey).
    HeldKey held_;
    int held_dropped_ = 0;
};

}  // namespace zh
