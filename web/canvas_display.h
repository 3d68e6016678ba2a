// The page's canvas and keyboard as the host's display, in place of the
// window and the terminals (host/display/). The page draws the frames and
// queues the key words; while the program waits for a key, the module is
// suspended (Asyncify) and the page's event loop runs on.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/display/display.h"

namespace zh {

class CanvasDisplay : public Display {
public:
    explicit CanvasDisplay(BoxKeys keys) : keys_(std::move(keys)) {}
    // Hands the screen to the page only when it differs from the last frame,
    // with the key line for the box on it.
    void show(const zm::Screen& screen) override;
    bool follow_texts(const std::vector<zm::DrawnText>& texts) override;
    // False when the page ended the run (a new run was started).
    bool wait_key(uint16_t& key) override;
    bool key_waiting() override;

private:
    std::array<uint8_t, zm::Screen::STRIDE * zm::Screen::HEIGHT> shown_{};
    bool shown_any_ = false;
    BoxKeys keys_;
    const std::vector<zm::DrawnText>* texts_ = nullptr;
};

}  // namespace zh
