#include "host/run/run_lock.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "system/host_calls.h"

namespace zh {

namespace {

// Whether the process runs zebfix: this very executable, or one named so.
bool runs_zebfix(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat theirs {
    }, ours{};
    if (::stat((proc + "/exe").c_str(), &theirs) == 0 && ::stat("/proc/self/exe", &ours) == 0 &&
        theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino)
        return true;
    FILE* comm = std::fopen((proc + "/comm").c_str(), "re");
    if (!comm) return false;
    char name[32] = {};
    const bool read = std::fgets(name, sizeof name, comm) != nullptr;
    std::fclose(comm);
    return read && std::strcmp(name, "zebfix\n") == 0;
}

}  // namespace

std::optional<pid_t> flock_holder(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5309353 0 EOF"; a waiter's line
    // has "->" after its number and holds nothing.
    std::optional<pid_t> holder;
    char line[256];
    while (!holder && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {}, access[16] = {};
        long pid = 0;
        unsigned major_number = 0, minor_number = 0;
        uintmax_t inode = 0;
        if (std::sscanf(line, "%*d: %15s %*s %15s %ld %x:%x:%" SCNuMAX, kind, access, &pid,
                        &major_number, &minor_number, &inode) != 6 ||
            std::strcmp(kind, "FLOCK") != 0 || pid <= 0)
            continue;
        if (makedev(major_number, minor_number) == st.st_dev && inode == st.st_ino)
            holder = static_cast<pid_t>(pid);
    }
    std::fclose(locks);
    return holder;
}

std::string lock_holder_text(int fd) {
    const std::optional<pid_t> pid = flock_holder(fd);
    const std::string process = pid ? " (process " + std::to_string(*pid) + ")" : "";
    if (pid && runs_zebfix(*pid)) return "another zebfix run holds it" + process;
    return "another program holds a lock on it" + process;
}

RunLock lock_for_the_run(int fd) {
    switch (zm::host_calls::try_lock(fd, true)) {
        case zm::host_calls::LockResult::locked:
            return RunLock::held;
        case zm::host_calls::LockResult::busy:
            return RunLock::busy;
        case zm::host_calls::LockResult::failed:
            break;
    }
    return RunLock::unavailable;
}

}  // namespace zh
