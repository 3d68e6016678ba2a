#include "host/display/terminal_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zh {

namespace {

// How long an ESC waits for the rest of an escape sequence.
constexpr int ESCAPE_WAIT_MS = 50;
// How often a key wait looks for a resize.
constexpr int RESIZE_CHECK_MS = 250;

}  // namespace

void terminal_size(int& cols, int& rows) {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    } else {
        cols = 80;
        rows = 24;
    }
}

TerminalDisplay::TerminalDisplay(std::vector<std::string> styles, std::string status,
                                 int needed_cols, int needed_rows)
    : frame_(std::move(styles)),
      status_(std::move(status)),
      needed_cols_(needed_cols),
      needed_rows_(needed_rows) {}

void TerminalDisplay::read_size(int& cols, int& rows) {
    terminal_size(cols, rows);
    if (cols >= needed_cols_ && rows >= needed_rows_) return;
    if (smallest_cols_ == 0 || cols * rows < smallest_cols_ * smallest_rows_) {
        smallest_cols_ = cols;
        smallest_rows_ = rows;
    }
}

bool TerminalDisplay::start(std::string& error) {
    if (!mode_.enter(error)) return false;
    // The first picture comes with the first key wait; until then the
    // terminal is only cleared.
    int cols = 0, rows = 0;
    read_size(cols, rows);
    write_terminal(frame_.clear(cols, rows));
    return true;
}

void TerminalDisplay::draw(bool resized) {
    std::string out;
    if (TerminalMode::take_resize()) resized = true;
    if (resized) {
        int cols = 0, rows = 0;
        read_size(cols, rows);
        out = frame_.clear(cols, rows);
    }
    compose(frame_);
    out += frame_.update();
    if (!out.empty()) write_terminal(out);
}

void TerminalDisplay::show(const zm::Screen& screen) {
    screen_ = screen;
    draw(false);
}

bool TerminalDisplay::read_input() {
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

bool TerminalDisplay::key_waiting() {
    if (!pending_.empty()) return true;
    if (input_closed_ || decoder_.interrupted() || TerminalMode::stop_signal()) return false;
    if (!read_input()) input_closed_ = true;
    while (auto key = decoder_.next()) pending_.push_back(*key);
    return !pending_.empty();
}

bool TerminalDisplay::wait_key(uint16_t& key) {
    TerminalMode::set_waiting_for_key(true);
    const bool got = next_key(key);
    TerminalMode::set_waiting_for_key(false);
    return got;
}

bool TerminalDisplay::next_key(uint16_t& key) {
    for (;;) {
        if (TerminalMode::stop_signal()) return false;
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
        if (TerminalMode::take_resize()) draw(true);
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

std::string TerminalDisplay::closing_note() const {
    return TerminalMode::stop_note() + size_note();
}

std::string longest_fitting(std::span<const std::string> wordings, int cols) {
    for (const std::string& wording : wordings)
        if (static_cast<int>(wording.size()) <= cols) return wording;
    return wordings.back().substr(0, static_cast<size_t>(std::max(cols, 0)));
}

}  // namespace zh
