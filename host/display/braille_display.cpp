#include "host/display/braille_display.h"

#include <algorithm>

#include "host/display/braille.h"
#include "host/program_name.h"

namespace zh {

namespace {

enum : uint8_t { PLAIN, SCREEN, STATUS };

}  // namespace

std::vector<std::string> braille_styles() {
    // Black dots on a light background, like the handheld's screen.
    return {"\x1b[0m", "\x1b[0;30;107m", "\x1b[0;7m"};
}

BrailleDisplay::BrailleDisplay(const std::string& status)
    : TerminalDisplay(braille_styles(), status, BRAILLE_COLS, BRAILLE_ROWS) {}

std::unique_ptr<BrailleDisplay> BrailleDisplay::open(const std::string& status,
                                                     std::string& error) {
    std::unique_ptr<BrailleDisplay> display(new BrailleDisplay(status));
    if (!display->start(error)) return nullptr;
    return display;
}

std::string BrailleDisplay::size_note() const {
    if (smallest_cols() == 0) return {};
    return std::string(program_name()) + ": the terminal had " + std::to_string(smallest_cols()) +
           " x " + std::to_string(smallest_rows()) + " cells; the whole screen needs " +
           std::to_string(BRAILLE_COLS) + " x " + std::to_string(BRAILLE_ROWS) +
           ", so only its middle was shown while it was that small\n";
}

std::string braille_size_warning(int cols, int rows) {
    const std::string screen = std::to_string(BRAILLE_COLS) + "x" + std::to_string(BRAILLE_ROWS);
    // The longest that fits; each says what to do.
    const std::string wordings[] = {
        " Terminal " + std::to_string(cols) + "x" + std::to_string(rows) +
            " is too small for the whole screen (" + screen +
            " cells): showing its middle. Enlarge it, use a smaller font, or try --display text. ",
        " Terminal too small for " + screen +
            " cells: showing the middle. Enlarge it or try --display text ",
        " too small for " + screen + ": showing the middle; enlarge it or try --display text ",
        " too small; try --display text ",
    };
    return longest_fitting(wordings, cols);
}

void BrailleDisplay::compose(TerminalFrame& frame) { compose_braille(screen(), status(), frame); }

void compose_braille(const zm::Screen& screen, const std::string& status, TerminalFrame& frame) {
    // The picture, plus one status line: a warning on top when the
    // terminal is too small, the answer keys below otherwise.
    const int cols = frame.cols(), rows = frame.rows();
    const bool fits = cols >= BRAILLE_COLS && rows >= BRAILLE_ROWS;
    const int picture_top = fits ? 0 : 1;
    const int shown_rows = std::min(fits ? BRAILLE_ROWS : std::max(0, rows - 1), BRAILLE_ROWS);
    const int shown_cols = std::min(cols, BRAILLE_COLS);
    // The dialogs sit in the middle of the screen, so a small terminal
    // shows the middle.
    const int first_row = (BRAILLE_ROWS - shown_rows) / 2;
    const int first_col = (BRAILLE_COLS - shown_cols) / 2;
    for (int r = 0; r < shown_rows; ++r)
        for (int c = 0; c < shown_cols; ++c) {
            // A blank on the light background looks the same as the empty
            // pattern and costs a third of its bytes.
            const int bits = braille_bits(screen, first_col + c, first_row + r);
            const char32_t ch = bits == 0 ? U' ' : static_cast<char32_t>(0x2800 + bits);
            frame.set(c, picture_top + r, {ch, SCREEN});
        }
    if (!fits) {
        frame.put(0, 0, braille_size_warning(cols, rows), STATUS);
    } else if (rows > BRAILLE_ROWS) {
        frame.put(0, BRAILLE_ROWS, " " + status + "; Ctrl+C ends ", STATUS);
    }
}

}  // namespace zh
