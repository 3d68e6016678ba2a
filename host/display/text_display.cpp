#include "host/display/text_display.h"

#include "host/display/text_screen.h"
#include "host/program_name.h"

namespace zh {

namespace {

enum : uint8_t { PLAIN, REVERSE };

std::string size_text(int cols, int rows) {
    return std::to_string(cols) + " x " + std::to_string(rows);
}

}  // namespace

std::vector<std::string> text_styles() { return {"\x1b[0m", "\x1b[0;7m"}; }

std::string text_size_message(int cols, int rows) {
    const std::string needed = size_text(TEXT_COLS, TEXT_ROWS);
    const std::string wordings[] = {
        std::string(program_name()) + " needs a terminal of " + needed + " cells; this one has " +
            size_text(cols, rows) + ". Enlarge it.",
        std::string(program_name()) + " needs " + needed + " cells, has " + size_text(cols, rows),
        "needs " + needed + " cells",
        std::to_string(TEXT_COLS) + "x" + std::to_string(TEXT_ROWS),
    };
    return longest_fitting(wordings, cols);
}

TextDisplay::TextDisplay(const std::string& status)
    : TerminalDisplay(text_styles(), status, TEXT_COLS, TEXT_ROWS) {}

std::unique_ptr<TextDisplay> TextDisplay::open(const std::string& status, std::string& error) {
    std::unique_ptr<TextDisplay> display(new TextDisplay(status));
    if (!display->start(error)) return nullptr;
    return display;
}

bool TextDisplay::follow_texts(const std::vector<zm::DrawnText>& texts) {
    texts_ = &texts;
    return true;
}

std::string TextDisplay::size_note() const {
    if (smallest_cols() == 0) return {};
    return std::string(program_name()) + ": the terminal had " +
           size_text(smallest_cols(), smallest_rows()) + " cells; the text display needs " +
           size_text(TEXT_COLS, TEXT_ROWS) +
           ", so the screen was not shown while it was that small\n";
}

void TextDisplay::compose(TerminalFrame& frame) {
    static const std::vector<zm::DrawnText> no_texts;
    compose_text(screen(), texts_ ? *texts_ : no_texts, status(), frame);
}

void compose_text(const zm::Screen& screen, std::span<const zm::DrawnText> texts,
                  const std::string& status, TerminalFrame& frame) {
    if (frame.cols() < TEXT_COLS || frame.rows() < TEXT_ROWS) {
        frame.put(0, 0, text_size_message(frame.cols(), frame.rows()), PLAIN);
        return;
    }
    const TextScreen text = render_text_screen(screen, texts);
    for (int row = 0; row < TEXT_ROWS; ++row)
        for (int col = 0; col < TEXT_COLS; ++col) {
            const TextCell& cell = text.at(col, row);
            frame.set(col, row, {cell.ch, cell.reverse ? REVERSE : PLAIN});
        }
    // The answer keys, as many as fit, and how to get out when it fits too.
    std::string line = " " + status;
    while (line.size() > static_cast<size_t>(TEXT_COLS) && line.rfind(", ") != std::string::npos)
        line.resize(line.rfind(", "));
    if (line.size() + 14 <= static_cast<size_t>(TEXT_COLS)) line += "; Ctrl+C ends";
    if (frame.rows() > TEXT_ROWS) frame.put(0, TEXT_ROWS, line + " ", REVERSE);
}

}  // namespace zh
