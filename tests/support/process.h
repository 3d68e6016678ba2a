// Runs a real executable as a child process and collects what it printed
// and how it ended, for the end-to-end tests.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zt {

struct ProcessResult {
    int exit_code = -1;   // the exit status, or 128 + signal when killed
    bool timed_out = false;
    std::string out;      // standard output
    std::string err;      // standard error
};

struct ProcessOptions {
    // Variables to set (a value) or remove (nothing) on top of this
    // process's environment. DISPLAY and WAYLAND_DISPLAY are removed unless
    // given here, so no run opens a window by accident.
    std::map<std::string, std::optional<std::string>> env;
    std::string stdin_text;
    std::string cwd;  // empty: this process's
    std::chrono::milliseconds timeout{30000};
};

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// The environment as run_process would pass it (for starting children in
// other ways, such as through tmux).
std::vector<std::string> child_environment(const ProcessOptions& options);

}  // namespace zt
