#include "host/display/braille_display.h"

#include <algorithm>

#include "host/display/braille.h"

namespace zh {

namespace {

enum : uint8_t { PLAIN, SCREEN, STATUS, FULL };

// A run of this many cells with every dot raised, or more, is sent as
// reverse-video blanks: one byte a cell instead of the pattern's three,
// which pays for turning reverse video on and off around the run.
constexpr int FULL_RUN = 5;
constexpr int ALL_DOTS = 0xFF;

}  // namespace

std::vector<std::string> braille_styles() {
    // Black dots on a light background, like the handheld's screen; a cell
    // of dark pixels only as a black blank.
    return {"\x1b[0m", "\x1b[0;30;107m", "\x1b[0;7m", "\x1b[0;30;107;7m"};
}

BrailleDisplay::BrailleDisplay(const BoxKeys& keys) : TerminalDisplay(braille_styles(), keys) {}

std::unique_ptr<BrailleDisplay> BrailleDisplay::open(const BoxKeys& keys, std::string& error) {
    std::unique_ptr<BrailleDisplay> display(new BrailleDisplay(keys));
    if (!display->start(error)) return nullptr;
    return display;
}

bool BrailleDisplay::compose(TerminalFrame& frame) {
    return compose_braille(screen(), boxes(), keys(), keys_dropped(), frame, keys_not_taken());
}

std::string braille_part_warning(int cols, int rows) {
    const std::string screen =
        std::to_string(BRAILLE_COLS) + " x " + std::to_string(BRAILLE_ROWS + 1);
    const std::string wordings[] = {
        " The terminal has " + std::to_string(cols) + " x " + std::to_string(rows) +
            " cells, fewer than the whole screen's " + screen +
            ": showing the box. Enlarge the terminal, use a smaller font, or use --display "
            "text. ",
        " Fewer cells than the whole screen's " + screen +
            ": showing the box; or use --display text ",
        " Only part of the screen, showing the box; or use --display text ",
        " showing the box; or use --display text ",
        " showing the box ",
    };
    return longest_fitting(wordings, cols);
}

bool compose_braille(const zm::Screen& screen, const ScreenBoxes& boxes, const BoxKeys& keys,
                     int dropped, TerminalFrame& frame, int not_taken) {
    const int cols = frame.cols(), rows = frame.rows();
    const bool whole = cols >= BRAILLE_COLS && rows >= BRAILLE_ROWS;
    // A part of the screen goes under a line that says so.
    const int top = whole ? 0 : 1;
    TerminalView view;
    if (whole) {
        view = {true, 0, 0, BRAILLE_COLS, BRAILLE_ROWS, rows > BRAILLE_ROWS};
    } else {
        view = choose_view(boxes, 2, 4, cols, std::max(0, rows - 1));
        if (!view.shown) {
            // With room for the warning line above and the key line below.
            frame.put(0, 0,
                      blind_message(cols, rows, view, view.box_rows + 2, dropped, "--display text"),
                      STATUS);
            return false;
        }
        frame.put(0, 0, braille_part_warning(cols, rows), STATUS);
    }
    for (int r = 0; r < view.rows; ++r) {
        const int cy = view.first_row + r;
        for (int c = 0; c < view.cols;) {
            const int bits = braille_bits(screen, view.first_col + c, cy);
            if (bits == ALL_DOTS) {
                int end = c + 1;
                while (end < view.cols &&
                       braille_bits(screen, view.first_col + end, cy) == ALL_DOTS)
                    ++end;
                const TerminalCell full = end - c >= FULL_RUN ? TerminalCell{U' ', FULL}
                                                              : TerminalCell{U'\u28FF', SCREEN};
                for (; c < end; ++c) frame.set(c, top + r, full);
                continue;
            }
            // A blank on the light background looks the same as the empty
            // pattern and costs a third of its bytes.
            frame.set(c, top + r,
                      {bits == 0 ? U' ' : static_cast<char32_t>(0x2800 + bits), SCREEN});
            ++c;
        }
    }
    if (view.key_line)
        frame.put(0, top + view.rows,
                  " " + key_line(keys, boxes, cols - 2, "; Ctrl+C ends", not_taken) + " ", STATUS);
    return true;
}

}  // namespace zh
