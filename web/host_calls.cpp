// The browser's host calls, in place of system/host_calls.cpp: the page's
// drive is in memory and only this tab uses it, so there is nothing to lock
// against, nothing to sync or drop from a cache, and a browser runs no programs.
#include "system/host_calls.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace zm::host_calls {

LockResult try_lock(int, bool) { return LockResult::locked; }

void unlock(int) {}

bool sync_data(int) { return true; }

void drop_cached(int, long long, size_t) {}

// The tab runs one program at a time, so nothing can take the name between
// the look and the rename.
bool rename_no_replace(const std::string& from, const std::string& to) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The module's /proc/self/fd names descriptors but does not open them, and
// nothing renames the page's file meanwhile.
std::string path_of_open_file(int) { return {}; }

std::optional<int> run_program(int, const std::string&, const std::vector<std::string>&) {
    return std::nullopt;
}

}  // namespace zm::host_calls
