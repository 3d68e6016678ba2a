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
    int exit_code = -1;  // the exit status, or 128 + signal when killed
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

struct ProcessOptions {
    // Variables to set (a value) or remove (nothing) on top of this
    // process's environment. DISPLAY and WAYLAND_DISPLAY are removed unless
    // given here, so no run opens a window by accident.
    std::map<std::string, std::optional<std::string>> env;
    std::string stdin_text;
    std::string cwd;  // empty: this process's
    // Standard streams (0, 1, 2) the child starts with closed.
    std::vector<int> closed_fds;
    std::chrono::milliseconds timeout{30000};
};

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// The full path of a program found on PATH, empty when there is none.
std::string find_program(const std::string& name);

// A child left running in the background (a display server, a program that
// waits for keys), with its output going to files. Ended when dropped:
// SIGTERM, then SIGKILL if it lingers.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // stdout_file and stderr_file empty: the output is dropped.
    bool start(const std::string& exe, const std::vector<std::string>& args,
               const ProcessOptions& options, const std::string& stdout_file = {},
               const std::string& stderr_file = {});
    void send_signal(int sig);
    int pid() const { return pid_; }
    // The exit code (128 + signal when killed), or nothing when it is still
    // running after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);

private:
    int pid_ = -1;
    std::optional<int> exit_code_;
};

}  // namespace zt
