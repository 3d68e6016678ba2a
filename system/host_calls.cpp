#include "system/host_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zm::host_calls {

LockResult try_lock(int fd, bool exclusive) {
    // flock, not fcntl: its lock belongs to this open file, so closing some
    // other descriptor of the same file elsewhere in the process keeps it.
    for (;;) {
        if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return LockResult::locked;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockResult::busy : LockResult::failed;
    }
}

void unlock(int fd) {
    while (flock(fd, LOCK_UN) != 0 && errno == EINTR) {
    }
}

bool sync_data(int fd) {
    for (;;) {
        if (fdatasync(fd) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void drop_cached(int fd, long long offset, size_t size) {
    // Only whole pages are dropped: widen the range to the pages it touches.
    const long page = sysconf(_SC_PAGESIZE);
    const long long align = page > 0 ? page : 4096;
    const long long start = offset / align * align;
    const long long end = (offset + static_cast<long long>(size) + align - 1) / align * align;
    posix_fadvise(fd, start, end - start, POSIX_FADV_DONTNEED);
}

bool rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

std::string path_of_open_file(int fd) {
    if (::access("/proc/self/fd", X_OK) != 0) return {};
    return "/proc/self/fd/" + std::to_string(fd);
}

namespace {

// In the child, between fork and exec: only calls that are safe there. A
// failed exec is reported through the close-on-exec pipe.
[[noreturn]] void exec_in_child(int fd, char* const argv[], char* const envp[], int report) {
    // A binary runs from the close-on-exec descriptor, so it inherits none.
    syscall(SYS_execveat, fd, "", argv, envp, AT_EMPTY_PATH);
    // A #! script fails so (its interpreter would open /dev/fd/N after the
    // exec closed it): hand it a copy that stays open.
    if (errno == ENOENT) {
        const int kept = dup(fd);
        if (kept >= 0) syscall(SYS_execveat, kept, "", argv, envp, AT_EMPTY_PATH);
    }
    // A kernel without execveat: the same descriptor through /proc.
    if (errno == ENOSYS) {
        const int kept = dup(fd);
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", kept);
        if (kept >= 0) execve(path, argv, envp);
    }
    const int error = errno;
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

}  // namespace

std::optional<int> run_program(int fd, const std::string& name,
                               const std::vector<std::string>& env) {
    std::string argv0 = name;
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (std::string& entry : env_copy) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {argv0.data(), nullptr};

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return std::nullopt;
    }
    if (pid == 0) exec_in_child(fd, argv, envp.data(), report[1]);
    close(report[1]);
    int exec_error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (got > 0) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zm::host_calls
