// Reading message boxes back out of a trace: the strings that service 0Fh
// drew with their positions, and the text lines of a box, which are drawn as
// one run of text requests just before the box waits for its first key.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace zt::box {

struct Drawn {
    int x = 0;
    int y = 0;
    std::string text;
    bool operator==(const Drawn&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << "(" << d.x << ", " << d.y << ", \"" << d.text << "\")";
}

// The text of a trace line's TEXT="..." with the trace's escapes undone.
inline std::string unescape(const std::string& escaped) {
    std::string text;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\' || i + 1 >= escaped.size()) {
            text += escaped[i];
        } else if (escaped[i + 1] == 'x' && i + 3 < escaped.size()) {
            text += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            text += escaped[++i];
        }
    }
    return text;
}

inline bool is_text_request(const std::string& line) {
    return line.rfind("INT=5F AX=0F", 0) == 0 && line.find(" TEXT=\"") != std::string::npos;
}

inline Drawn drawn_of(const std::string& line) {
    unsigned cx = 0, dx = 0;
    std::sscanf(line.c_str(), "INT=5F AX=%*4X BX=%*4X CX=%4X DX=%4X", &cx, &dx);
    size_t start = line.find(" TEXT=\"") + 7;
    return {static_cast<int16_t>(cx), static_cast<int16_t>(dx),
            unescape(line.substr(start, line.size() - 1 - start))};
}

// Every string drawn by service 0Fh, in order.
inline std::vector<Drawn> drawn_texts(const std::vector<std::string>& trace) {
    std::vector<Drawn> texts;
    for (const std::string& line : trace)
        if (is_text_request(line)) texts.push_back(drawn_of(line));
    return texts;
}

// The text lines of a box: the run of text requests right before the first
// keyboard request of the trace (empty for a box without lines).
inline std::vector<Drawn> lines_before_first_key(const std::vector<std::string>& trace) {
    size_t key = 0;
    while (key < trace.size() && trace[key].rfind("INT=16", 0) != 0) ++key;
    if (key == trace.size()) return {};
    size_t first = key;
    while (first > 0 && is_text_request(trace[first - 1])) --first;
    std::vector<Drawn> lines;
    for (size_t i = first; i < key; ++i) lines.push_back(drawn_of(trace[i]));
    return lines;
}

}  // namespace zt::box
