// The terminal in raw mode on the alternate screen, and its restoration on
// every way out: the normal end, exit(), fatal signals and the user's
// SIGINT, SIGTERM, SIGHUP or SIGQUIT. Such a signal during a key wait ends
// the wait as a closed display does; at any other moment, or the second
// time, it ends the process with EXIT_DISPLAY_CLOSED after restoring. One
// terminal session at a time.
//
// The terminal is standard input and output when both are one; else the
// process's controlling terminal, /dev/tty, as pagers use it, so a run
// whose output goes to a pipe or file still shows its boxes.
//
// A stop (Ctrl+Z, or SIGTSTP, SIGTTIN or SIGTTOU from outside) gives the
// terminal back as it was before the process stops; once continued in the
// foreground, raw mode and the alternate screen come back, input typed to
// the shell meanwhile is discarded, and a redraw is due (take_resize).
#pragma once

#include <csignal>
#include <string>

namespace zh {

class TerminalMode {
public:
    // Whether there is a terminal to use: standard input and output, or
    // /dev/tty.
    static bool available();
    // The terminal's descriptors while the mode is entered (standard input
    // and output before).
    static int input_fd();
    static int output_fd();

    // Enters raw mode, the alternate screen and hides the cursor; false
    // with a message when the terminal cannot be set up.
    bool enter(std::string& error);
    // Puts the terminal back as it was; safe to call more than once.
    void leave();
    ~TerminalMode() { leave(); }

    // Set by SIGWINCH and by a return from a stop; cleared by whoever
    // redraws.
    static bool take_resize();
    // Stops the process as Ctrl+Z does where the terminal is not in raw
    // mode, returning once it is continued.
    static void suspend();

    // Brackets a key wait, during which a stop signal is only noted.
    static void set_waiting_for_key(bool waiting);
    // The stop signal noted during a key wait, 0 while there was none.
    static int stop_signal();
    // A line that says which signal ended the key wait, empty when none did.
    static std::string stop_note();

private:
    bool active_ = false;
};

// Writes all bytes to the terminal, retrying short writes.
void write_terminal(const std::string& bytes);

}  // namespace zh
