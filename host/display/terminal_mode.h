// The terminal in raw mode on the alternate screen, and its restoration on
// every way out: the normal end, exit(), fatal signals and the user's
// SIGINT, SIGTERM, SIGHUP or SIGQUIT. Such a signal during a key wait ends
// the wait as a closed display does; at any other moment, or the second
// time, it ends the process with EXIT_DISPLAY_CLOSED after restoring. One
// terminal session at a time.
#pragma once

#include <csignal>
#include <string>

namespace zh {

class TerminalMode {
public:
    // Whether standard input and output are both terminals.
    static bool available();

    // Enters raw mode, the alternate screen and hides the cursor; false
    // with a message when the terminal cannot be set up.
    bool enter(std::string& error);
    // Puts the terminal back as it was; safe to call more than once.
    void leave();
    ~TerminalMode() { leave(); }

    // Set by SIGWINCH; cleared by whoever redraws.
    static bool take_resize();

    // Brackets a key wait, during which a stop signal is only noted.
    static void set_waiting_for_key(bool waiting);
    // The stop signal noted during a key wait, 0 while there was none.
    static int stop_signal();
    // A line that says which signal ended the key wait, empty when none did.
    static std::string stop_note();

private:
    bool active_ = false;
};

// Writes all bytes to standard output, retrying short writes.
void write_terminal(const std::string& bytes);

}  // namespace zh
