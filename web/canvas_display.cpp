#include "web/canvas_display.h"

#include <emscripten/emscripten.h>

// The page side of the display lives in page.js: zebfixPresent draws a
// frame, zebfixNextKey gives a promise of the next key word (0 when the
// run is ended), zebfixKeyPending tells whether one is queued, and
// zebfixKeyLine puts what the keys do in the box on the page's hints.
EM_JS(void, zw_present, (const uint8_t* bits, int size),
      { Module.zebfixPresent(HEAPU8.subarray(bits, bits + size)); });
EM_JS(void, zw_key_line, (const char* line), {
    if (Module.zebfixKeyLine) Module.zebfixKeyLine(UTF8ToString(line));
});
EM_ASYNC_JS(int, zw_next_key, (), { return await Module.zebfixNextKey(); });
EM_JS(int, zw_key_pending, (), { return Module.zebfixKeyPending() ? 1 : 0; });

namespace zh {

void CanvasDisplay::show(const zm::Screen& screen) {
    if (shown_any_ && screen.bits() == shown_) return;
    shown_ = screen.bits();
    shown_any_ = true;
    static const std::vector<zm::DrawnText> no_texts;
    const ScreenBoxes boxes = read_screen_boxes(screen, texts_ ? *texts_ : no_texts);
    zw_key_line(key_line(keys_, boxes).c_str());
    zw_present(shown_.data(), static_cast<int>(shown_.size()));
}

bool CanvasDisplay::follow_texts(const std::vector<zm::DrawnText>& texts) {
    texts_ = &texts;
    return true;
}

bool CanvasDisplay::wait_key(uint16_t& key) {
    const int word = zw_next_key();
    if (word <= 0) return false;
    key = static_cast<uint16_t>(word);
    return true;
}

bool CanvasDisplay::key_waiting() { return zw_key_pending() != 0; }

// The page has one display: the canvas, whatever was asked for but none.
bool open_display(DisplayChoice choice, int, const std::string&, const BoxKeys& keys,
                  std::unique_ptr<Display>& opened, std::string&) {
    if (choice != DisplayChoice::none) opened = std::make_unique<CanvasDisplay>(keys);
    return true;
}

}  // namespace zh
