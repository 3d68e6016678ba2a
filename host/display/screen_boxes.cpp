#include "host/display/screen_boxes.h"

#include <algorithm>
#include <optional>

#include "machine/fonts.h"

namespace zh {

namespace {

using zm::Screen;

// The shadow: 6 pixels on the right of the frame from 4 below its top, and
// 4 pixels below it from 6 right of its left edge.
constexpr int SHADOW_DX = 6;
constexpr int SHADOW_DY = 4;
// Narrower or lower frames are buttons and fields, not windows.
constexpr int MIN_WINDOW_WIDTH = 24;
constexpr int MIN_WINDOW_HEIGHT = 12;

PixelBox drawn_box(const Screen& screen) {
    PixelBox box{Screen::WIDTH, Screen::HEIGHT, -1, -1};
    for (int y = 0; y < Screen::HEIGHT; ++y) {
        const uint8_t* row = screen.row(y);
        for (int b = 0; b < Screen::STRIDE; ++b) {
            if (!row[b]) continue;
            box.top = std::min(box.top, y);
            box.bottom = y;
            for (int x = b * 8; x < b * 8 + 8; ++x)
                if (screen.pixel(x, y)) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                }
        }
    }
    return box.right < 0 ? PixelBox{} : box;
}

// Whether the part of the rectangle on the screen is a half-tone: dark
// exactly where x + y has the parity `odd` (found by the first pixel when it
// is -1). Counts the pixels looked at.
bool half_tone(const Screen& screen, int left, int top, int right, int bottom, int& odd,
               int& count) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Screen::WIDTH - 1);
    bottom = std::min(bottom, Screen::HEIGHT - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int parity = (x + y) & 1;
            const bool dark = screen.pixel(x, y);
            if (odd < 0) odd = dark ? parity : 1 - parity;
            if (dark != (parity == odd)) return false;
            ++count;
        }
    return true;
}

// The window whose frame's bottom edge runs from x1 to x2 on row y2, with
// its shadow, when there is one.
std::optional<PixelBox> window_at(const Screen& screen, int x1, int x2, int y2) {
    int odd = -1, count = 0;
    if (!half_tone(screen, x1 + SHADOW_DX, y2 + 1, x2 + SHADOW_DX, y2 + SHADOW_DY, odd, count))
        return std::nullopt;
    int y1 = y2;
    while (y1 > 0 && screen.pixel(x1, y1 - 1) && screen.pixel(x2, y1 - 1)) --y1;
    if (y2 - y1 + 1 < MIN_WINDOW_HEIGHT) return std::nullopt;
    for (int x = x1; x <= x2; ++x)
        if (!screen.pixel(x, y1)) return std::nullopt;
    if (!half_tone(screen, x2 + 1, y1 + SHADOW_DY, x2 + SHADOW_DX, y2 + SHADOW_DY, odd, count))
        return std::nullopt;
    if (count < 16) return std::nullopt;  // off the screen: nothing shows it is a shadow
    return PixelBox{x1, y1, x2, y2};
}

// Frames (without their shadows) of the windows that show whole.
std::vector<PixelBox> whole_windows(const Screen& screen) {
    std::vector<PixelBox> found;
    for (int y = 0; y < Screen::HEIGHT; ++y)
        for (int x = 0; x < Screen::WIDTH;) {
            if (!screen.pixel(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 < Screen::WIDTH && screen.pixel(end + 1, y)) ++end;
            // The shadow's first column may be dark beside the bottom edge.
            if (end - x + 1 >= MIN_WINDOW_WIDTH)
                for (int right : {end, end - 1})
                    if (auto window = window_at(screen, x, right, y)) {
                        if (std::find(found.begin(), found.end(), *window) == found.end())
                            found.push_back(*window);
                        break;
                    }
            x = end + 1;
        }
    return found;
}

// A text request as it shows: the extent of its non-blank characters, and
// whether they are dark on light or light on dark; nothing when not all of
// them are on the screen as drawn.
struct ShownText {
    const zm::DrawnText* drawn;
    const zm::Font* font;
    size_t first, last;  // the non-blank characters
    bool inverted;
    int left() const { return drawn->x + static_cast<int>(first) * font->width; }
    int right() const { return drawn->x + static_cast<int>(last + 1) * font->width - 1; }
    int top() const { return drawn->y; }
    int bottom() const { return drawn->y + font->height - 1; }
};

std::optional<ShownText> shown_text(const Screen& screen, const zm::DrawnText& drawn) {
    const zm::Font* font = zm::font_by_code(drawn.font);
    const size_t first = drawn.text.find_first_not_of(' ');
    if (!font || first == std::string::npos) return std::nullopt;
    const size_t last = drawn.text.find_last_not_of(' ');
    ShownText shown{&drawn, font, first, last, false};
    for (size_t i = first; i <= last; ++i) {
        const auto ch = static_cast<unsigned char>(drawn.text[i]);
        const int x = drawn.x + static_cast<int>(i) * font->width;
        bool normal = true, inverted = true;
        for (int dy = 0; dy < font->height; ++dy)
            for (int dx = 0; dx < font->width; ++dx) {
                const bool on = screen.pixel(x + dx, drawn.y + dy);
                (on == font->pixel(ch, dx, dy) ? inverted : normal) = false;
            }
        if (x < 0 || drawn.y < 0 || x + font->width > Screen::WIDTH ||
            drawn.y + font->height > Screen::HEIGHT)
            return std::nullopt;
        if (i == first) shown.inverted = inverted && !normal;
        if (shown.inverted ? !inverted : !normal) return std::nullopt;
    }
    return shown;
}

bool inside(const PixelBox& box, int x, int y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

// The first pixel from (x, y) on in steps of (dx, dy) that is not `dark`,
// within `limit` steps; nothing when there is none.
std::optional<int> walk(const Screen& screen, int x, int y, int dx, int dy, bool dark, int limit) {
    for (int step = 0; step < limit; ++step, x += dx, y += dy)
        if (screen.pixel(x, y) != dark) return dx ? x : y;
    return std::nullopt;
}

// The button around a caption: a rectangle framed by dark lines, clear
// inside (dark when highlighted), inside the window's frame.
std::optional<BoxButton> button_of(const Screen& screen, const ShownText& text,
                                   const PixelBox& window) {
    const bool dark = text.inverted;
    const int middle = (text.top() + text.bottom()) / 2;
    const int beside = text.left() - 1;  // a column inside the button, left of the caption
    constexpr int REACH = 40;
    auto l = walk(screen, beside, middle, -1, 0, dark, REACH);
    auto r = walk(screen, text.right() + 1, middle, 1, 0, dark, REACH);
    auto t = walk(screen, beside, text.top() - 1, 0, -1, dark, REACH);
    auto b = walk(screen, beside, text.bottom() + 1, 0, 1, dark, REACH);
    if (!l || !r || !t || !b) return std::nullopt;
    // Clear inside: the walks stop on the frame; dark: just past it.
    const int left = dark ? *l + 1 : *l, right = dark ? *r - 1 : *r;
    const int top = dark ? *t + 1 : *t, bottom = dark ? *b - 1 : *b;
    if (left >= text.left() || right <= text.right() || top >= text.top() ||
        bottom <= text.bottom())
        return std::nullopt;
    // A title bar reaches the window's frame; a button stays inside it.
    if (left <= window.left || right >= window.right || top <= window.top ||
        bottom >= window.bottom)
        return std::nullopt;
    for (int x = left; x <= right; ++x)
        if (!screen.pixel(x, top) || !screen.pixel(x, bottom)) return std::nullopt;
    for (int y = top; y <= bottom; ++y)
        if (!screen.pixel(left, y) || !screen.pixel(right, y)) return std::nullopt;

    const std::string& chars = text.drawn->text;
    BoxButton button{chars.substr(text.first, text.last - text.first + 1), dark, 0,
                     PixelBox{left, top, right, bottom}};
    // A hot key: a line one character wide right under its character.
    const int under = text.bottom() + 1;
    const int width = text.font->width;
    for (size_t i = text.first; i <= text.last && !button.hot_key; ++i) {
        const int x = text.drawn->x + static_cast<int>(i) * width;
        bool line = screen.pixel(x - 1, under) == dark && screen.pixel(x + width, under) == dark;
        for (int dx = 0; dx < width && line; ++dx) line = screen.pixel(x + dx, under) != dark;
        const char ch = chars[i];
        if (line && ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')))
            button.hot_key = static_cast<char>(ch & ~0x20);
    }
    return button;
}

}  // namespace

ScreenBoxes read_screen_boxes(const zm::Screen& screen, std::span<const zm::DrawnText> texts) {
    ScreenBoxes boxes;
    boxes.drawn = drawn_box(screen);
    const std::vector<PixelBox> windows = whole_windows(screen);
    if (windows.empty()) return boxes;

    std::vector<ShownText> shown;
    for (const zm::DrawnText& drawn : texts)
        if (auto text = shown_text(screen, drawn)) shown.push_back(*text);

    // The window the latest text went into (the smallest, when one window
    // lies inside another); all of them when no text tells.
    std::optional<PixelBox> focused;
    if (windows.size() == 1) focused = windows.front();
    for (auto text = shown.rbegin(); text != shown.rend() && !focused; ++text)
        for (const PixelBox& window : windows)
            if (inside(window, text->left(), text->top()) &&
                (!focused || (window.right - window.left) < (focused->right - focused->left)))
                focused = window;
    if (!focused) {
        focused = windows.front();
        for (const PixelBox& window : windows) {
            focused->left = std::min(focused->left, window.left);
            focused->top = std::min(focused->top, window.top);
            focused->right = std::max(focused->right, window.right);
            focused->bottom = std::max(focused->bottom, window.bottom);
        }
    }
    const PixelBox frame = *focused;
    boxes.focused = {frame.left, frame.top, std::min(frame.right + SHADOW_DX, Screen::WIDTH - 1),
                     std::min(frame.bottom + SHADOW_DY, Screen::HEIGHT - 1)};

    // Top to bottom, left to right: the order Tab goes in. A text drawn
    // again at the same place (a button highlighted, a field retyped) is
    // read as it was drawn last.
    std::vector<std::pair<std::pair<int, int>, BoxButton>> placed;
    std::vector<std::pair<std::pair<int, int>, std::string>> words;
    // Each kept in that order as it is found: no two share a place, and a
    // box holds a few texts, so an insertion costs less code than a sort.
    const auto keep_in_place = [](auto& list, std::pair<int, int> where, auto&& value) {
        const auto after = std::find_if(list.begin(), list.end(),
                                        [&](const auto& kept) { return where < kept.first; });
        list.insert(after, {where, std::move(value)});
    };
    for (auto text = shown.rbegin(); text != shown.rend(); ++text) {
        if (!inside(frame, text->left(), text->top())) continue;
        const std::pair<int, int> where{text->top(), text->left()};
        const auto same_place = [&](const auto& seen) { return seen.first == where; };
        if (std::any_of(placed.begin(), placed.end(), same_place) ||
            std::any_of(words.begin(), words.end(), same_place))
            continue;
        if (auto button = button_of(screen, *text, frame)) {
            keep_in_place(placed, where, *button);
            continue;
        }
        const std::string said =
            text->drawn->text.substr(text->first, text->last - text->first + 1);
        // Light on dark outside a button: the title bar.
        if (text->inverted && boxes.title.empty())
            boxes.title = said;
        else if (!text->inverted)
            keep_in_place(words, where, said);
    }
    for (auto& [where, button] : placed) boxes.buttons.push_back(std::move(button));
    // Texts on one row are one line, in the order they stand.
    int row = -1;
    for (auto& [where, said] : words) {
        if (where.first == row && !boxes.lines.empty())
            boxes.lines.back() += " " + said;
        else
            boxes.lines.push_back(std::move(said));
        row = where.first;
    }
    return boxes;
}

int button_at(const ScreenBoxes& boxes, int x, int y) {
    for (size_t i = 0; i < boxes.buttons.size(); ++i)
        if (inside(boxes.buttons[i].frame, x, y)) return static_cast<int>(i);
    return -1;
}

}  // namespace zh
