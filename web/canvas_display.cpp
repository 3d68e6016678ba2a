#include "web/canvas_display.h"

#include <emscripten/emscripten.h>

// The page side of the display lives in page.js: zebfixPresent draws a
// frame, zebfixNextKey gives a promise of the next key word (0 when the
// run is ended), zebfixKeyPending tells whether one is queued, and
// zebfixKeyLine puts what the keys do in the box on the page's hints;
// zebfixBox gets the box on the screen in words (its title, lines and
// buttons, each button with its frame and the keys that answer with it).
EM_JS(void, zw_present, (const uint8_t* bits, int size),
      { Module.zebfixPresent(HEAPU8.subarray(bits, bits + size)); });
EM_JS(void, zw_key_line, (const char* line), {
    if (Module.zebfixKeyLine) Module.zebfixKeyLine(UTF8ToString(line));
});
EM_JS(void, zw_box, (const char* json), {
    if (Module.zebfixBox) Module.zebfixBox(JSON.parse(UTF8ToString(json)));
});
EM_ASYNC_JS(int, zw_next_key, (), { return await Module.zebfixNextKey(); });
EM_JS(int, zw_key_pending, (), { return Module.zebfixKeyPending() ? 1 : 0; });

namespace zh {

namespace {

// A JSON string: the screen's characters outside printable ASCII as the
// code points of the same value.
void add_json_string(std::string& out, const std::string& text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += {'\\', 'u', '0', '0', HEX[byte >> 4], HEX[byte & 15]};
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string box_json(const BoxKeys& keys, const ScreenBoxes& boxes) {
    std::string out = "{\"title\":";
    add_json_string(out, boxes.title);
    out += ",\"lines\":[";
    for (size_t i = 0; i < boxes.lines.size(); ++i) {
        if (i) out += ',';
        add_json_string(out, boxes.lines[i]);
    }
    out += "],\"buttons\":[";
    for (size_t i = 0; i < boxes.buttons.size(); ++i) {
        const BoxButton& button = boxes.buttons[i];
        std::string pressed;
        for (const std::string& key : answer_keys(keys, boxes, i))
            pressed += (pressed.empty() ? "" : " ") + key;
        if (i) out += ',';
        out += "{\"caption\":";
        add_json_string(out, button.caption);
        out += ",\"highlighted\":" + std::string(button.highlighted ? "true" : "false");
        out += ",\"frame\":[" + std::to_string(button.frame.left) + ',' +
               std::to_string(button.frame.top) + ',' + std::to_string(button.frame.right) + ',' +
               std::to_string(button.frame.bottom) + "],\"keys\":";
        add_json_string(out, pressed);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace

void CanvasDisplay::show(const zm::Screen& screen) {
    if (shown_any_ && screen.bits() == shown_) return;
    shown_ = screen.bits();
    shown_any_ = true;
    static const std::vector<zm::DrawnText> no_texts;
    const ScreenBoxes boxes = read_screen_boxes(screen, texts_ ? *texts_ : no_texts);
    zw_key_line(key_line(keys_, boxes).c_str());
    zw_box(box_json(keys_, boxes).c_str());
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
