/*
 * Lays out a heading with a word-wrapped body indented beside or below it. hanging_paragraphs
 * turns the total width into the room right of the column, has wrap cut the body to that room,
 * then pads each line out to the column. Lengths are counted in bytes, so a multi-byte character
 * takes more than one place.
 */
#include "host/command_line/text_wrap.h"

#include <vector>

namespace zh {

namespace {

// body's non-empty lines, each at most `width` characters unless one word is longer.
std::vector<std::string> wrap(std::string_view body, size_t width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= body.size()) {
        size_t newline = body.find('\n', start);
        // For the last paragraph newline is npos, and npos - start still reaches past the end, so
        // substr takes the rest.
        std::string_view paragraph = body.substr(start, newline - start);
        std::string line;
        size_t at = 0;
        while (at < paragraph.size()) {
            size_t word_start = paragraph.find_first_not_of(' ', at);
            if (word_start == std::string_view::npos) break;
            size_t word_end = paragraph.find(' ', word_start);
            if (word_end == std::string_view::npos) word_end = paragraph.size();
            std::string_view word = paragraph.substr(word_start, word_end - word_start);
            // The 1 is the joining space: at width 10, "hello" and "word" make 5 + 1 + 4 = 10 and
            // share a line. An empty line takes a word of any length.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                lines.push_back(line);
                line.clear();
            }
            if (!line.empty()) line += ' ';
            line += word;
            at = word_end;
        }
        if (!line.empty()) lines.push_back(line);
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    return lines;
}

}  // namespace

std::string hanging_paragraphs(std::string_view head, std::string_view body, size_t column,
                               size_t width) {
    std::string text(head);
    // The test keeps the unsigned subtraction from wrapping round; a width of 1 puts each word on
    // its own line.
    std::vector<std::string> lines = wrap(body, width > column ? width - column : 1);
    bool on_head_line = head.size() + 2 <= column;
    if (!on_head_line) text += '\n';
    for (const std::string& line : lines) {
        // A 7-byte head with column 10 is followed by 3 spaces; later lines get all 10.
        text.append(column - (on_head_line ? head.size() : 0), ' ');
        text += line + '\n';
        on_head_line = false;
    }
    // Still true only when the body gave no lines, so the head has no newline yet.
    if (on_head_line) text += '\n';
    return text;
}

}  // namespace zh
