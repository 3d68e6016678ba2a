/*
 * Builds the text display's frame from the character cells that render_text_screen reads off the
 * screen. compose hands the display's state to compose_text, which depends on its arguments alone
 * and picks the view first: either one message, or the visible cells with the key line under them.
 */
#include "host/display/text_display.h"

#include "host/display/text_screen.h"

namespace zh {

namespace {

// These values index the list text_styles returns, so both must keep the same order.
enum : uint8_t { PLAIN, REVERSE };

}  // namespace

// Reverse video resets first, so neither string depends on the style before it.
std::vector<std::string> text_styles() { return {"\x1b[0m", "\x1b[0;7m"}; }

TextDisplay::TextDisplay(const BoxKeys& keys) : TerminalDisplay(text_styles(), keys) {}

std::unique_ptr<TextDisplay> TextDisplay::open(const BoxKeys& keys, std::string& error) {
    std::unique_ptr<TextDisplay> display(new TextDisplay(keys));
    if (!display->start(error)) return nullptr;
    return display;
}

bool TextDisplay::compose(TerminalFrame& frame) {
    return compose_text(screen(), texts(), boxes(), keys(), keys_dropped(), frame,
                        keys_not_taken());
}

bool compose_text(const zm::Screen& screen, std::span<const zm::DrawnText> texts,
                  const ScreenBoxes& boxes, const BoxKeys& keys, int dropped, TerminalFrame& frame,
                  int not_taken) {
    const TerminalView view = choose_view(boxes, 8, 8, frame.cols(), frame.rows());
    if (!view.shown) {
        // With room for the key line below the box.
        frame.put(0, 0,
                  blind_message(frame.cols(), frame.rows(), view, view.box_rows + 1, dropped, ""),
                  PLAIN);
        return false;
    }
    const TextScreen text = render_text_screen(screen, texts);
    for (int row = 0; row < view.rows; ++row)
        for (int col = 0; col < view.cols; ++col) {
            // The view is a window on the text: with first_col 10, frame column 0 shows text
            // column 10.
            const TextCell& cell = text.at(view.first_col + col, view.first_row + row);
            frame.set(col, row, {cell.ch, cell.reverse ? REVERSE : PLAIN});
        }
    // Two columns are held back for the blanks at either end.
    if (view.key_line)
        frame.put(0, view.rows,
                  " " + key_line(keys, boxes, frame.cols() - 2, "; Ctrl+C ends", not_taken) + " ",
                  REVERSE);
    return true;
}

}  // namespace zh
