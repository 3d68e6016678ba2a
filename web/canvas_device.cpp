#include "web/canvas_device.h"

#include <emscripten/emscripten.h>

// The page side of the device lives in page.js: zebfixPresent draws a
// frame, zebfixNextKey gives a promise of the next key word (0 when the
// run is ended), zebfixKeyPending tells whether one is queued.
EM_JS(void, zw_present, (const uint8_t* bits, int size), {
    Module.zebfixPresent(HEAPU8.subarray(bits, bits + size));
});
EM_ASYNC_JS(int, zw_next_key, (), { return await Module.zebfixNextKey(); });
EM_JS(int, zw_key_pending, (), { return Module.zebfixKeyPending() ? 1 : 0; });

namespace zw {

void CanvasDevice::show(const zm::Screen& screen) {
    if (shown_any_ && screen.bits() == shown_) return;
    shown_ = screen.bits();
    shown_any_ = true;
    zw_present(shown_.data(), static_cast<int>(shown_.size()));
}

bool CanvasDevice::wait_key(uint16_t& key) {
    const int word = zw_next_key();
    if (word <= 0) return false;
    key = static_cast<uint16_t>(word);
    return true;
}

bool CanvasDevice::key_waiting() { return zw_key_pending() != 0; }

}  // namespace zw
