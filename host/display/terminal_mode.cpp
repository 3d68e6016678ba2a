#include "host/display/terminal_mode.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/command_line/program_name.h"
#include "machine/machine.h"

namespace zh {

namespace {

// Process-wide, because signal handlers and atexit need them.
struct termios saved_termios;
volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t resize_pending = 0;
// While the program waits for a key, a stop signal only ends the wait, so
// the run ends as if the display were closed and its summary is printed;
// a second signal, or one at any other moment, ends the process at once.
volatile sig_atomic_t waiting_for_key = 0;
volatile sig_atomic_t noted_stop_signal = 0;
bool atexit_registered = false;

constexpr const char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr const char LEAVE_SCREEN[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct sigaction previous_stop[std::size(STOP_SIGNALS)];
struct sigaction previous_crash[std::size(CRASH_SIGNALS)];
struct sigaction previous_winch;

// Only async-signal-safe calls from here on.
void write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void restore_now() {
    if (!raw_active) return;
    raw_active = 0;
    write_all(STDOUT_FILENO, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

const char* stop_signal_text(int sig) {
    // clang-format off
    switch (sig) {
        case SIGINT: return "interrupted (SIGINT)";
        case SIGTERM: return "terminated (SIGTERM)";
        case SIGHUP: return "the terminal hung up (SIGHUP)";
        case SIGQUIT: return "quit (SIGQUIT)";
        default: return "interrupted";
    }
    // clang-format on
}

void on_stop_signal(int sig) {
    if (waiting_for_key && !noted_stop_signal) {
        noted_stop_signal = sig;
        return;
    }
    restore_now();
    const char* text = stop_signal_text(sig);
    write_all(STDERR_FILENO, program_name(), std::strlen(program_name()));
    write_all(STDERR_FILENO, ": ", 2);
    write_all(STDERR_FILENO, text, std::strlen(text));
    if (sig != SIGHUP) write_all(STDERR_FILENO, "; terminal restored", 19);
    write_all(STDERR_FILENO, "\n", 1);
    _exit(zm::EXIT_DISPLAY_CLOSED);
}

void on_crash_signal(int sig) {
    restore_now();
    // Die of the same signal, so the crash is reported as it happened.
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_resize(int) { resize_pending = 1; }

void restore_at_exit() { restore_now(); }

void install(int sig, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a resize interrupts the key wait
    sigaction(sig, &action, previous);
}

}  // namespace

bool TerminalMode::available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool TerminalMode::enter(std::string& error) {
    if (active_) return true;
    if (!available()) {
        error = "standard input and output are not both terminals";
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    struct termios raw = saved_termios;
    // Bytes as typed, no echo, no line editing; Ctrl+C arrives as a byte so
    // it can end the program through the machine.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        install(STOP_SIGNALS[i], on_stop_signal, &previous_stop[i]);
    for (size_t i = 0; i < std::size(CRASH_SIGNALS); ++i)
        install(CRASH_SIGNALS[i], on_crash_signal, &previous_crash[i]);
    install(SIGWINCH, on_resize, &previous_winch);
    if (!atexit_registered) {
        std::atexit(restore_at_exit);
        atexit_registered = true;
    }

    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
        active_ = true;
        leave();
        return false;
    }
    noted_stop_signal = 0;
    raw_active = 1;
    active_ = true;
    write_all(STDOUT_FILENO, ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
    return true;
}

void TerminalMode::leave() {
    if (!active_) return;
    active_ = false;
    restore_now();
    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        sigaction(STOP_SIGNALS[i], &previous_stop[i], nullptr);
    for (size_t i = 0; i < std::size(CRASH_SIGNALS); ++i)
        sigaction(CRASH_SIGNALS[i], &previous_crash[i], nullptr);
    sigaction(SIGWINCH, &previous_winch, nullptr);
}

void TerminalMode::set_waiting_for_key(bool waiting) { waiting_for_key = waiting ? 1 : 0; }

int TerminalMode::stop_signal() { return noted_stop_signal; }

std::string TerminalMode::stop_note() {
    if (!noted_stop_signal) return {};
    return std::string(program_name()) + ": " + stop_signal_text(noted_stop_signal) +
           " while the program waited for a key\n";
}

bool TerminalMode::take_resize() {
    if (!resize_pending) return false;
    resize_pending = 0;
    return true;
}

void write_terminal(const std::string& bytes) {
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

}  // namespace zh
