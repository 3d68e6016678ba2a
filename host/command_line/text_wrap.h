// Word wrapping for --help and similar texts.
#pragma once

#include <string>
#include <string_view>

namespace zh {

// head, then body from column `column` on lines of at most `width`
// characters, broken between words. body's '\n' starts a new line. The body
// begins on head's line when head leaves it two spaces, else on the next.
// Every line ends with '\n'.
std::string hanging_paragraphs(std::string_view head, std::string_view body, size_t column,
                               size_t width);

}  // namespace zh
