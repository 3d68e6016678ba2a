/*
 * Takes a lock on an open data file and, when someone else has it, works out whom to name in the
 * message. The holder is found by matching the file's device and inode against the entries of
 * /proc/locks, and the process found there is then compared with this one through its own /proc
 * folder. Nothing is kept between calls: each starts from the descriptor it is given.
 */
#include "host/run/run_lock.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/host_calls.h"

namespace zh {

namespace {

// Whether the process runs zebfix: this very executable, or one named so.
bool runs_zebfix(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat theirs {
    }, ours{};
    // stat follows the exe links, so a match means the same executable file under whatever name it
    // was started. Where either cannot be read, the process name below decides.
    if (::stat((proc + "/exe").c_str(), &theirs) == 0 && ::stat("/proc/self/exe", &ours) == 0 &&
        theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino)
        return true;
    FILE* comm = std::fopen((proc + "/comm").c_str(), "re");
    if (!comm) return false;
    char name[32] = {};
    const bool read = std::fgets(name, sizeof name, comm) != nullptr;
    std::fclose(comm);
    // fgets keeps the line's newline, so the name is compared with it; a longer name that merely
    // begins with zebfix does not match.
    return read && std::strcmp(name, "zebfix\n") == 0;
}

// The id of the inode a /proc/locks line's "major:minor:inode" field names.
bool parse_file_id(const char* field, dev_t& device, uintmax_t& inode) {
    char* end = nullptr;
    // Device numbers are hexadecimal and the inode decimal: "fe:00:5309353" gives major 254, minor
    // 0, inode 5309353.
    const unsigned long major_number = std::strtoul(field, &end, 16);
    if (*end != ':') return false;
    const unsigned long minor_number = std::strtoul(end + 1, &end, 16);
    if (*end != ':') return false;
    inode = std::strtoumax(end + 1, &end, 10);
    device = makedev(major_number, minor_number);
    return true;
}

}  // namespace

std::optional<pid_t> flock_holder(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5309353 0 EOF"; a waiter's line
    // has "->" after its number and holds nothing. Read field by field with
    // strtol rather than sscanf, which the page would carry for this alone.
    std::optional<pid_t> holder;
    char line[256];
    while (!holder && std::fgets(line, sizeof line, locks)) {
        const char* fields[6] = {};
        size_t count = 0;
        // strtok cuts the line in place, so the fields point into it and hold only until the next
        // fgets.
        for (char* word = std::strtok(line, " \t\n"); word && count < 6;
             word = std::strtok(nullptr, " \t\n"))
            fields[count++] = word;
        // In a waiter's line the "->" takes the place of field 1 and moves FLOCK to field 2, so
        // this test drops it too.
        if (count < 6 || std::strcmp(fields[1], "FLOCK") != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(fields[4], &end, 10);
        dev_t device = 0;
        uintmax_t inode = 0;
        if (*end != '\0' || pid <= 0 || !parse_file_id(fields[5], device, inode)) continue;
        if (device == st.st_dev && inode == st.st_ino) holder = static_cast<pid_t>(pid);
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
    // Kept apart from busy: the attempt itself failed, which does not show that anyone holds the
    // file.
    return RunLock::unavailable;
}

}  // namespace zh
