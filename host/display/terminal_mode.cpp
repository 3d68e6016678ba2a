#include "host/display/terminal_mode.h"

#include <fcntl.h>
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
struct termios saved_termios, raw_termios;
volatile sig_atomic_t raw_active = 0;
// The terminal's descriptors: standard input and output, or /dev/tty
// opened for both.
volatile sig_atomic_t in_fd = STDIN_FILENO, out_fd = STDOUT_FILENO;
int tty_fd = -1;
// Raw mode was given back for a stop and is due again once the process is
// in the foreground.
volatile sig_atomic_t suspended_raw = 0;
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
constexpr int SUSPEND_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct sigaction previous_stop[std::size(STOP_SIGNALS)];
struct sigaction previous_crash[std::size(CRASH_SIGNALS)];
struct sigaction previous_suspend[std::size(SUSPEND_SIGNALS)];
struct sigaction previous_winch, previous_cont;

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

// Whether the process may set the terminal: it is its foreground, or the
// terminal is none it controls (a pseudo-terminal it was only handed).
bool in_foreground() {
    const pid_t foreground = tcgetpgrp(in_fd);
    return foreground < 0 || foreground == getpgrp();
}

void restore_now() {
    if (!raw_active) return;
    raw_active = 0;
    write_all(out_fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    tcsetattr(in_fd, TCSAFLUSH, &saved_termios);
}

// Raw mode and the alternate screen again after a stop, once the process
// is the terminal's foreground (in the background, setting the terminal
// would only stop it again). The input typed to the shell meanwhile goes.
void resume_raw() {
    if (!suspended_raw || !in_foreground()) return;
    tcsetattr(in_fd, TCSAFLUSH, &raw_termios);
    write_all(out_fd, ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
    suspended_raw = 0;
    raw_active = 1;
    resize_pending = 1;  // all of the frame again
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

void install(int sig, void (*handler)(int), struct sigaction* previous);

// A stop: the terminal is given back, the process stops as the signal
// would stop it, and on continuing takes the terminal again.
void on_suspend(int sig) {
    const int saved_errno = errno;
    if (raw_active) {
        // In the background the terminal is the shell's, set as it wants.
        if (in_foreground())
            restore_now();
        else
            raw_active = 0;
        suspended_raw = 1;
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(sig, &stop, nullptr);
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, &before);
    raise(sig);  // stops here until SIGCONT
    sigprocmask(SIG_SETMASK, &before, nullptr);
    install(sig, on_suspend, nullptr);
    resume_raw();
    errno = saved_errno;
}

// Continued: after a stop no handler saw (SIGSTOP) the terminal kept raw
// mode, but the shell may have written over the frame, so it is drawn
// again; after a stop continued in the background first, this is the
// process coming to the foreground, which takes the terminal again.
void on_continue(int) {
    const int saved_errno = errno;
    if (raw_active) resize_pending = 1;
    resume_raw();
    errno = saved_errno;
}

void restore_at_exit() { restore_now(); }

void install(int sig, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a resize interrupts the key wait
    sigaction(sig, &action, previous);
}

// Standard input and output again, once a /dev/tty of the mode's own is
// closed.
void release_tty() {
    if (tty_fd >= 0) ::close(tty_fd);
    tty_fd = -1;
    in_fd = STDIN_FILENO;
    out_fd = STDOUT_FILENO;
}

// The controlling terminal opened for reading and writing, -1 when the
// process has none.
int open_tty() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

bool standard_streams_are_terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

}  // namespace

bool TerminalMode::available() {
    if (standard_streams_are_terminal()) return true;
    const int fd = open_tty();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int TerminalMode::input_fd() { return in_fd; }
int TerminalMode::output_fd() { return out_fd; }

bool TerminalMode::enter(std::string& error) {
    if (active_) return true;
    if (!standard_streams_are_terminal()) {
        tty_fd = open_tty();
        if (tty_fd < 0) {
            error =
                "standard input and output are not both terminals, and the process has no "
                "terminal of its own (/dev/tty)";
            return false;
        }
        in_fd = tty_fd;
        out_fd = tty_fd;
    }
    if (tcgetattr(in_fd, &saved_termios) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        release_tty();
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
    raw_termios = raw;
    suspended_raw = 0;

    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        install(STOP_SIGNALS[i], on_stop_signal, &previous_stop[i]);
    for (size_t i = 0; i < std::size(CRASH_SIGNALS); ++i)
        install(CRASH_SIGNALS[i], on_crash_signal, &previous_crash[i]);
    for (size_t i = 0; i < std::size(SUSPEND_SIGNALS); ++i)
        install(SUSPEND_SIGNALS[i], on_suspend, &previous_suspend[i]);
    install(SIGWINCH, on_resize, &previous_winch);
    install(SIGCONT, on_continue, &previous_cont);
    if (!atexit_registered) {
        std::atexit(restore_at_exit);
        atexit_registered = true;
    }

    if (tcsetattr(in_fd, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
        active_ = true;
        leave();
        return false;
    }
    noted_stop_signal = 0;
    raw_active = 1;
    active_ = true;
    write_all(out_fd, ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
    return true;
}

void TerminalMode::leave() {
    if (!active_) return;
    active_ = false;
    restore_now();
    suspended_raw = 0;
    for (size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        sigaction(STOP_SIGNALS[i], &previous_stop[i], nullptr);
    for (size_t i = 0; i < std::size(CRASH_SIGNALS); ++i)
        sigaction(CRASH_SIGNALS[i], &previous_crash[i], nullptr);
    for (size_t i = 0; i < std::size(SUSPEND_SIGNALS); ++i)
        sigaction(SUSPEND_SIGNALS[i], &previous_suspend[i], nullptr);
    sigaction(SIGWINCH, &previous_winch, nullptr);
    sigaction(SIGCONT, &previous_cont, nullptr);
    release_tty();
}

// As the terminal would: the whole process group, so that the shell's job
// (zebfix | tee log) stops as one.
void TerminalMode::suspend() { kill(0, SIGTSTP); }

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

void write_terminal(const std::string& bytes) { write_all(out_fd, bytes.data(), bytes.size()); }

}  // namespace zh
