// The terminal in raw mode on the alternate screen, and its restoration on
// every way out: the normal end, exit(), fatal signals and the user's
// SIGINT, SIGTERM, SIGHUP or SIGQUIT (which end the process with
// EXIT_DISPLAY_CLOSED after restoring). One terminal session at a time.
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

private:
    bool active_ = false;
};

// Writes all bytes to standard output, retrying short writes.
void write_terminal(const std::string& bytes);

}  // namespace zh
