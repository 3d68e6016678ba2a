// zebfix run on a pseudo-terminal that the test holds, for runs that must
// wait for keys (a question left up while something else is tried).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/display/typed_ahead.h"

namespace zt {

// Whether process pid sleeps in poll(), where the terminal displays wait for
// a key once the box is on the terminal (nowhere else do they poll with a
// wait).
inline bool sleeps_in_poll(int pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // Asleep, not merely passing through poll(0) elsewhere.
    std::ifstream stat_file(proc + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(stat_file)),
                           std::istreambuf_iterator<char>());
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.compare(name_end, 4, ") S ") != 0) return false;
    // The system call it sleeps in, or "running".
    std::ifstream call(proc + "/syscall");
    long number = -1;
    if (call >> number) {
#ifdef SYS_poll
        if (number == SYS_poll) return true;
#endif
        return number == SYS_ppoll;
    }
    // Where /proc does not show system calls, the kernel function it sleeps in.
    std::ifstream wchan(proc + "/wchan");
    std::string where;
    wchan >> where;
    return where.find("poll") != std::string::npos;
}

// zebfix on the terminal display of a pseudo-terminal this test holds, so
// that it waits for keys typed into it. Its output is read all the time, so
// that drawing never blocks it, and kept.
class TerminalRun {
public:
    // args: zebfix's arguments; env: "NAME=value" entries besides TERM.
    explicit TerminalRun(const std::vector<std::string>& zebfix_args,
                         const std::vector<std::string>& env = {}) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const winsize size{55, 330, 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
        const std::string slave = ptsname(master_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, slave.c_str(), O_RDWR | O_NOCTTY, 0);
        std::vector<std::string> args = {ZEBFIX_EXE};
        args.insert(args.end(), zebfix_args.begin(), zebfix_args.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_copy = env;
        env_copy.push_back("TERM=xterm");
        std::vector<char*> envp;
        for (std::string& entry : env_copy) envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, ZEBFIX_EXE, &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        reader_ = std::thread([this] {
            char buffer[4096];
            ssize_t got = 0;
            while (!stop_ && (got = read(master_, buffer, sizeof buffer)) > 0) {
                const std::lock_guard<std::mutex> hold(output_lock_);
                output_.append(buffer, static_cast<size_t>(got));
            }
            drained_ = true;
        });
    }
    ~TerminalRun() {
        if (pid_ > 0 && !exit_code_) {
            kill(pid_, SIGKILL);
            wait(std::chrono::seconds(5));
        }
        stop_ = true;
        close(master_);  // ends the reader's read
        if (reader_.joinable()) reader_.join();
    }
    bool started() const { return pid_ > 0; }
    // Everything it wrote to the terminal so far, the display's drawing too.
    std::string output() const {
        const std::lock_guard<std::mutex> hold(output_lock_);
        return output_;
    }
    int pid() const { return pid_; }
    void send_signal(int sig) { kill(pid_, sig); }
    // Types text in one go, some time after the text typed before, so that
    // a key pressed again is never taken for a held key's repeat.
    void type(const std::string& text) {
        std::this_thread::sleep_until(last_typed_ + 2 * zh::HELD_KEY_REPEAT);
        (void)!write(master_, text.data(), text.size());
        last_typed_ = std::chrono::steady_clock::now();
    }
    // Whether it sleeps in poll(), where the terminal displays wait for a
    // key once the box is on the terminal (nowhere else do they poll with
    // a wait): a key typed now answers the box shown.
    bool waits_for_key() const { return sleeps_in_poll(pid_); }
    // For a run given --screenshots shots (one picture at each key wait):
    // whether it came to wait for a key at its nth box (from 1) on the
    // terminal within the timeout, so that a key typed now answers that box.
    bool waits_at_box(const std::filesystem::path& shots, size_t n,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const auto pictures = [&] {
            std::error_code ec;
            size_t count = 0;
            for (std::filesystem::directory_iterator it(shots, ec), end; !ec && it != end;
                 it.increment(ec))
                count += it->path().extension() == ".png";
            return count;
        };
        while (std::chrono::steady_clock::now() < deadline) {
            if (pictures() >= n && waits_for_key()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Its exit code once it has ended, and everything it wrote read: the
    // reader stops when the terminal has nothing left and no one holds its
    // other side, which may come some time after the process has gone.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!exit_code_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        while (exit_code_ && !drained_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return exit_code_;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> drained_{false};
    std::thread reader_;
    mutable std::mutex output_lock_;
    std::string output_;
    std::chrono::steady_clock::time_point last_typed_;
};

}  // namespace zt
