/*
 * Runs executables through posix_spawn and turns the way they end into one number. There are two
 * routes: a run that feeds the child through pipes and collects its output until it ends, and a
 * child left in the background whose output goes to files. Both prepare their stream actions first
 * and pass them to one shared spawn step, which adds the directory, environment and session and
 * destroys the actions on success and on failure. A background child is reaped by polling, and its
 * stored exit code then stops further signals to that pid.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zt {

namespace {

// Owns both ends; -1 marks an end that is not open, so an end can be closed twice and the
// destructor can follow an early return at any stage.
struct Pipe {
    int read_end = -1, write_end = -1;
    bool open() {
        int fds[2];
        // Close-on-exec keeps these descriptors out of the child, while the copies dup2 makes lack
        // the flag and survive. Otherwise the child would hold the write end of its own standard
        // input and never see its end.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
    ~Pipe() {
        close_read();
        close_write();
    }
};

// This process's environment with the changes that options ask for.
std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::map<std::string, std::optional<std::string>> changes = options.env;
    // try_emplace leaves an entry from the caller alone, so a display asked for in options wins
    // over this removal.
    changes.try_emplace("DISPLAY", std::nullopt);
    changes.try_emplace("WAYLAND_DISPLAY", std::nullopt);
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        std::string name = text.substr(0, text.find('='));
        // An inherited entry is dropped whether its variable is to be removed or set; the set ones
        // are added below, so the new value is the only one.
        if (changes.count(name)) continue;
        env.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

// The result points into strings, which must outlive it and stay unchanged. The null at the end is
// how argv and envp mark their length.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts exe with args in the environment and directory that options ask
// for, its standard streams set up by actions (which this destroys).
// 0, or the error number of the failure.
int spawn(const std::string& exe, const std::vector<std::string>& args,
          const ProcessOptions& options, posix_spawn_file_actions_t& actions, pid_t& pid) {
    std::vector<std::string> env_strings = child_environment(options);
    std::vector<std::string> argv_strings{exe};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> envp = pointers(env_strings);
    std::vector<char*> argv = pointers(argv_strings);
    // Actions run in the order they were added, so output files opened by earlier actions are
    // found from this process's directory, while a relative exe is found from the new one.
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    // A session of its own, with no controlling terminal: run from a
    // terminal as on CI, a child never finds the tester's terminal (the
    // terminal displays would take /dev/tty).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    int spawned = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

// A child ended by SIGKILL, signal 9, gives 128 + 9 = 137, the way shells report it.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For "/a:/b" start takes the values 0 and 3, then 6, which is past the size of 5 and ends the
    // search.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty entry has end equal to start and is skipped; its candidate would otherwise be
        // looked up in the root directory.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

ChildProcess::~ChildProcess() {
    // Once the child has been reaped its pid may belong to another process, so a known exit code
    // rules out any signal.
    if (pid_ <= 0 || exit_code_) return;
    // SIGTERM first, so a display server removes its lock and socket files.
    kill(pid_, SIGTERM);
    // This tests whether there is a code, not its value: a child that ends with 0 counts as ended
    // too.
    if (wait(std::chrono::milliseconds(2000))) return;
    kill(pid_, SIGKILL);
    wait(std::chrono::milliseconds(5000));
}

bool ChildProcess::start(const std::string& exe, const std::vector<std::string>& args,
                         const ProcessOptions& options, const std::string& stdout_file,
                         const std::string& stderr_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     stdout_file.empty() ? "/dev/null" : stdout_file.c_str(), flags,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     stderr_file.empty() ? "/dev/null" : stderr_file.c_str(), flags,
                                     0644);
    pid_t pid = 0;
    if (spawn(exe, args, options, actions, pid) != 0) return false;
    // The members change only after a successful spawn; a failed start leaves the object as it
    // was.
    pid_ = pid;
    exit_code_.reset();
    return true;
}

void ChildProcess::send_signal(int sig) {
    if (pid_ > 0 && !exit_code_) kill(pid_, sig);
}

// waitpid gives a child's status only once, so the code is kept and returned to later callers at
// once. The check comes before the deadline test, so a timeout of zero still notices a child that
// has already ended.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (exit_code_ || pid_ <= 0) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_code_ = exit_code_of(status);
            return exit_code_;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        ::usleep(10000);
    }
}

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    ProcessResult result;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        result.err = "pipe failed";
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read_end, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO);
    // The closes must follow the dup2 actions, which would open the same numbers again.
    for (int fd : options.closed_fds) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = 0;
    if (int spawned = spawn(exe, args, options, actions, pid); spawned != 0) {
        result.err = std::string("cannot start ") + exe + ": " + std::strerror(spawned);
        return result;
    }
    // The child's ends have to be closed here: while this process held a write end, reading that
    // pipe would never report the end of the output.
    in.close_read();
    out.close_write();
    err.close_write();

    // Standard input is small: write it all, then close so the child sees
    // its end.
    signal(SIGPIPE, SIG_IGN);
    const std::string& text = options.stdin_text;
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(in.write_end, text.data() + done, text.size() - done);
        // With SIGPIPE ignored, writing to a child that has closed its input fails here and ends
        // the loop instead of killing this process.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    in.close_write();

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // Both streams are read as data comes, so a child cannot get stuck on a full error pipe while
    // only its output is awaited.
    while (out.read_end >= 0 || err.read_end >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // poll skips a negative descriptor, so a stream already closed can keep its place in the
        // array.
        pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        Pipe* pipes[2] = {&out, &err};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            // A hang-up is read as well, because the last bytes may still be in the pipe; only a
            // read of 0 shows its end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                pipes[i]->close_read();
            }
        }
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = exit_code_of(status);
    return result;
}

}  // namespace zt
