// Which message boxes a run of zebfix showed, read from its trace: each box
// is named by a text only it draws.
#pragma once

#include <string>
#include <vector>

#include "support/box_trace.h"

namespace zt::e2e {

// "welcome", "question:NAME" (NAME as far as its first line shows it),
// "no-modifications" and "closing", in the order they appeared.
inline std::vector<std::string> boxes_shown(const std::vector<std::string>& trace) {
    static const std::string question = " The application '";
    std::vector<std::string> boxes;
    for (const box::Drawn& drawn : box::drawn_texts(trace)) {
        const std::string& text = drawn.text;
        if (text == "Welcome to ZEBFIX") {
            boxes.push_back("welcome");
        } else if (text.rfind(question, 0) == 0) {
            std::string name = text.substr(question.size());
            if (name.size() >= 2 && name.compare(name.size() - 2, 2, "' ") == 0)
                name.resize(name.size() - 2);
            boxes.push_back("question:" + name);
        } else if (text == " No modifications were carried out - ") {
            boxes.push_back("no-modifications");
        } else if (text == " To close Filer, first launch it, then ") {
            boxes.push_back("closing");
        }
    }
    return boxes;
}

// Every text drawn, in order.

}  // namespace zt::e2e
