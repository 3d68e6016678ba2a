#include "host/display/braille_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/display/braille.h"
#include "host/program_name.h"

namespace zh {

namespace {

// How long an ESC waits for the rest of an escape sequence.
constexpr int ESCAPE_WAIT_MS = 50;
// How often a key wait looks for a resize.
constexpr int RESIZE_CHECK_MS = 250;

// Black dots on a light background, like the handheld's screen.
constexpr const char SCREEN_COLORS[] = "\x1b[0;30;107m";
constexpr const char STATUS_COLORS[] = "\x1b[0;7m";
constexpr const char PLAIN[] = "\x1b[0m";

std::string move_to(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Cut to at most `width` characters (the texts here are ASCII).
std::string fit(std::string text, int width) {
    if (width < 0) width = 0;
    if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
    return text;
}

}  // namespace

std::unique_ptr<BrailleDisplay> BrailleDisplay::open(std::string& error) {
    std::unique_ptr<BrailleDisplay> display(new BrailleDisplay());
    if (!display->mode_.enter(error)) return nullptr;
    display->read_size();
    display->draw(true);
    return display;
}

void BrailleDisplay::read_size() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols_ = size.ws_col;
        rows_ = size.ws_row;
    } else {
        cols_ = 80;
        rows_ = 24;
    }
    if (cols_ < BRAILLE_COLS || rows_ < BRAILLE_ROWS) {
        if (smallest_cols_ == 0 || cols_ * rows_ < smallest_cols_ * smallest_rows_) {
            smallest_cols_ = cols_;
            smallest_rows_ = rows_;
        }
    }
}

std::string BrailleDisplay::closing_note() const {
    if (smallest_cols_ == 0) return {};
    return std::string(program_name()) + ": the terminal had " + std::to_string(smallest_cols_) +
           " x " + std::to_string(smallest_rows_) + " cells; the whole screen needs " +
           std::to_string(BRAILLE_COLS) + " x " + std::to_string(BRAILLE_ROWS) +
           ", so only its middle was shown\n";
}

void BrailleDisplay::draw(bool everything) {
    // Lines 1..rows_ of the terminal: the picture, plus one status line
    // (a warning on top when the terminal is too small, a hint below
    // otherwise).
    const bool fits = cols_ >= BRAILLE_COLS && rows_ >= BRAILLE_ROWS;
    const int picture_top = fits ? 1 : 2;  // terminal line of the first cell row
    const int picture_rows = fits ? BRAILLE_ROWS : std::max(0, rows_ - 1);
    const int shown_rows = std::min(picture_rows, BRAILLE_ROWS);
    const int shown_cols = std::min(cols_, BRAILLE_COLS);
    // The dialogs sit in the middle of the screen, so a small terminal
    // shows the middle.
    const int first_row = (BRAILLE_ROWS - shown_rows) / 2;
    const int first_col = (BRAILLE_COLS - shown_cols) / 2;

    std::vector<std::string> lines(static_cast<size_t>(rows_));
    auto line = [&](int terminal_line) -> std::string& {
        return lines[static_cast<size_t>(terminal_line - 1)];
    };
    for (int i = 0; i < shown_rows; ++i) {
        line(picture_top + i) =
            SCREEN_COLORS + braille_row(screen_, first_row + i, first_col, shown_cols) + PLAIN;
    }
    if (!fits) {
        std::string warning = " Terminal " + std::to_string(cols_) + "x" +
                              std::to_string(rows_) + " is too small for the whole screen (" +
                              std::to_string(BRAILLE_COLS) + "x" +
                              std::to_string(BRAILLE_ROWS) +
                              " cells): showing its middle. Enlarge it or use a smaller font. ";
        line(1) = STATUS_COLORS + fit(warning, cols_) + PLAIN;
    } else if (rows_ > BRAILLE_ROWS) {
        const std::string hint =
            " " + std::string(program_name()) + ": keys go to the handheld; Ctrl+C ends ";
        line(BRAILLE_ROWS + 1) = STATUS_COLORS + fit(hint, cols_) + PLAIN;
    }

    std::string out;
    if (everything || drawn_.size() != lines.size()) {
        out += "\x1b[0m\x1b[2J";
        drawn_.assign(lines.size(), std::string());
        everything = true;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!everything && lines[i] == drawn_[i]) continue;
        if (lines[i].empty() && drawn_[i].empty()) continue;
        out += move_to(static_cast<int>(i) + 1, 1);
        out += lines[i].empty() ? std::string("\x1b[2K") : lines[i];
        drawn_[i] = std::move(lines[i]);
    }
    if (!out.empty()) write_terminal(out);
}

void BrailleDisplay::show(const zm::Screen& screen) {
    screen_ = screen;
    if (TerminalMode::take_resize()) {
        read_size();
        draw(true);
    } else {
        draw(false);
    }
}

bool BrailleDisplay::read_input() {
    struct pollfd fd {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&fd, 1, 0);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char bytes[256];
    ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;  // the terminal is gone
    decoder_.feed(std::string_view(bytes, static_cast<size_t>(n)));
    return true;
}

bool BrailleDisplay::key_waiting() {
    if (!pending_.empty()) return true;
    if (input_closed_ || decoder_.interrupted()) return false;
    if (!read_input()) input_closed_ = true;
    while (auto key = decoder_.next()) pending_.push_back(*key);
    return !pending_.empty();
}

bool BrailleDisplay::wait_key(uint16_t& key) {
    for (;;) {
        if (!pending_.empty()) {
            key = pending_.front();
            pending_.pop_front();
            return true;
        }
        if (auto next = decoder_.next()) {
            key = *next;
            return true;
        }
        if (decoder_.interrupted() || input_closed_) return false;
        if (TerminalMode::take_resize()) {
            read_size();
            draw(true);
        }
        const bool escape = decoder_.waiting_for_more();
        struct pollfd fd {STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&fd, 1, escape ? ESCAPE_WAIT_MS : RESIZE_CHECK_MS);
        if (ready == 0) {
            if (escape) decoder_.timeout();
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            input_closed_ = true;
            continue;
        }
        if (!read_input()) input_closed_ = true;
    }
}

}  // namespace zh
