// The page's screen and keyboard as the machine's key device. The page
// draws the frames and queues the key words; while the program waits for a
// key, the module is suspended (Asyncify) and the page's event loop runs on.
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine.h"

namespace zw {

class CanvasDevice : public zm::KeyDevice {
public:
    // Hands the screen to the page only when it differs from the last frame.
    void show(const zm::Screen& screen) override;
    // False when the page ended the run (a new run was started).
    bool wait_key(uint16_t& key) override;
    bool key_waiting() override;

private:
    std::array<uint8_t, zm::Screen::STRIDE * zm::Screen::HEIGHT> shown_{};
    bool shown_any_ = false;
};

}  // namespace zw
