#include "host/display/key_line.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zh {

namespace {

// The parts of the line in the order they are said, each in its wordings,
// longest first; an empty wording leaves the part out.
enum Part { BANNER, NOT_TAKEN, ENTER, ESCAPE, TAB, ALT, PARTS };
using Wordings = std::array<std::vector<std::string>, PARTS>;

std::string joined(const Wordings& parts, const std::array<size_t, PARTS>& chosen) {
    std::string line;
    for (int part = 0; part < PARTS; ++part) {
        const std::vector<std::string>& wordings = parts[part];
        if (wordings.empty()) continue;
        const std::string& said = wordings[std::min(chosen[part], wordings.size() - 1)];
        if (said.empty()) continue;
        if (!line.empty()) line += "; ";
        line += said;
    }
    return line;
}

Wordings box_wordings(const BoxKeys& keys, const std::vector<BoxButton>& buttons) {
    Wordings parts;
    const auto highlighted = std::find_if(buttons.begin(), buttons.end(),
                                          [](const BoxButton& b) { return b.highlighted; });
    parts[ENTER] = {"Enter: " +
                    (highlighted != buttons.end() ? highlighted->caption : keys.enter_elsewhere)};

    const std::string& first = buttons.front().caption;
    if (keys.escape.empty() && keys.f10.empty()) {
        // Esc answers as the first button does: it never declines.
        if (buttons.size() > 1) {
            const std::string& other = buttons.back().caption;
            parts[ESCAPE] = {"Esc F9 F10: " + first + ", not " + other,
                             "Esc: " + first + ", not " + other, "Esc: " + first};
        } else {
            parts[ESCAPE] = {"Esc F9 F10: " + first, "Esc: " + first};
        }
    } else {
        const std::string escape = keys.escape.empty() ? first : keys.escape;
        const std::string f10 = keys.f10.empty() ? first : keys.f10;
        if (escape == f10)
            parts[ESCAPE] = {"Esc F9 F10: " + escape, "Esc: " + escape};
        else
            parts[ESCAPE] = {"Esc F9: " + escape + ", F10: " + f10, "Esc: " + escape};
    }

    // Where Tab moves the highlight, when the screen tells.
    std::string next;
    if (highlighted != buttons.end()) {
        const auto after = highlighted + 1;
        if (after != buttons.end())
            next = after->caption;
        else if (keys.buttons_only && buttons.size() > 1)
            next = first;
    } else if (!keys.buttons_only) {
        next = first;
    }
    if (!next.empty())
        parts[TAB] = {"Tab: highlight " + next, "Tab: " + next, ""};
    else if (buttons.size() > 1 || !keys.buttons_only)
        parts[TAB] = {"Tab: move", "Tab: move", ""};

    std::string alt_keys, alt_buttons;
    for (const BoxButton& button : buttons) {
        if (!button.hot_key) continue;
        alt_keys += std::string(alt_keys.empty() ? "" : " ") + "Alt+" + button.hot_key;
        alt_buttons += (alt_buttons.empty() ? "" : ", ") + button.caption;
    }
    if (!alt_keys.empty())
        parts[ALT] = {alt_keys + ": highlight " + alt_buttons, alt_keys + ": hot keys", ""};
    return parts;
}

// The general line's wordings: it whole, then with its last pieces cut.
std::vector<std::string> general_wordings(const std::string& general) {
    std::vector<std::string> wordings{general};
    for (std::string line = general; line.rfind("; ") != std::string::npos;) {
        line.resize(line.rfind("; "));
        wordings.push_back(line);
    }
    return wordings;
}

}  // namespace

BoxKeys zebfix_box_keys(bool dry_run) {
    BoxKeys keys;
    keys.buttons_only = true;
    keys.general =
        "Enter: the highlighted button; Esc F9 F10: the first button (Proceed, Yes), not a no; "
        "Tab: move";
    if (dry_run) {
        keys.banner = "DRY RUN: nothing is written";
        keys.banner_short = "DRY RUN: nothing written";
    }
    return keys;
}

std::string key_line(const BoxKeys& keys, const ScreenBoxes& boxes, int width,
                     const std::string& ending, int not_taken) {
    Wordings parts;
    if (not_taken > 0) {
        const std::string keys_typed =
            std::to_string(not_taken) + (not_taken == 1 ? " key" : " keys");
        parts[NOT_TAKEN] = {keys_typed + " typed before this box showed: not taken",
                            keys_typed + " typed ahead: not taken", keys_typed + " not taken"};
    }
    if (!keys.banner.empty()) {
        parts[BANNER] = {keys.banner};
        if (!keys.banner_short.empty()) parts[BANNER].push_back(keys.banner_short);
        parts[BANNER].push_back(keys.banner.substr(0, keys.banner.find(':')));
    }
    if (!boxes.buttons.empty()) {
        const Wordings box = box_wordings(keys, boxes.buttons);
        for (int part = ENTER; part < PARTS; ++part) parts[part] = box[part];
    } else {
        parts[ENTER] = general_wordings(keys.general);
    }

    std::array<size_t, PARTS> chosen{};
    std::string line = joined(parts, chosen);
    if (width <= 0) return line;
    if (static_cast<int>(line.size() + ending.size()) <= width) return line + ending;
    // Shorter and shorter: every part in fewer words first (Tab, the hot
    // keys, the keys not taken, the banner, Esc), then the hot keys left
    // out and the rest in its fewest words; what Tab does goes last of all,
    // after Esc's detail, so that at 80 columns each of zebfix's and
    // inputbox's boxes says what Enter, Esc and Tab do, with the banner.
    constexpr std::pair<Part, size_t> STEPS[] = {
        {TAB, 1},   {ALT, 1},       {NOT_TAKEN, 1}, {BANNER, 1}, {ESCAPE, 1},
        {ALT, 2},   {NOT_TAKEN, 2}, {BANNER, 2},    {ESCAPE, 2}, {TAB, 2},
        {ENTER, 1}, {ENTER, 2},     {ENTER, 3},     {ENTER, 4},  {ENTER, 5}};
    for (const auto& [part, wording] : STEPS) {
        if (static_cast<int>(line.size()) <= width) return line;
        chosen[part] = std::max(chosen[part], wording);
        line = joined(parts, chosen);
    }
    return line.substr(0, static_cast<size_t>(width));
}

std::vector<std::string> answer_keys(const BoxKeys& keys, const ScreenBoxes& boxes, size_t index) {
    const std::vector<BoxButton>& buttons = boxes.buttons;
    if (index >= buttons.size()) return {};
    const auto highlighted = std::find_if(buttons.begin(), buttons.end(),
                                          [](const BoxButton& b) { return b.highlighted; });
    std::vector<std::string> pressed;
    if (highlighted == buttons.end()) {
        // Tab goes to the first button from where no button is highlighted.
        pressed.assign(index + 1, "Tab");
    } else {
        const size_t from = static_cast<size_t>(highlighted - buttons.begin());
        const size_t n = buttons.size();
        size_t ahead = (index + n - from) % n, back = (from + n - index) % n;
        // Tab goes round the buttons only where nothing else takes the focus.
        if (!keys.buttons_only) {
            ahead = index >= from ? index - from : n;
            back = index <= from ? from - index : n;
        }
        if (ahead <= back)
            pressed.assign(ahead, "Tab");
        else
            pressed.assign(back, "Shift+Tab");
    }
    pressed.push_back("Enter");
    return pressed;
}

}  // namespace zh
