/*
 * Explains host failures by the resource limits behind them and keeps the process able to report
 * running out of memory. set_aside_memory_reserve must run before memory gets short: it installs
 * the handler that later frees the block and throws. report_out_of_memory then prints without
 * building any string.
 */
#include "host/run/host_limits.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/path_error.h"
#include "machine/machine.h"

namespace zh {

namespace {

// Enough for the C++ runtime to allocate the exception and unwind.
constexpr size_t MEMORY_RESERVE = 64 * 1024;
void* memory_reserve = nullptr;

// Called by operator new when an allocation fails. It throws instead of returning, because a
// return would make operator new try again and perhaps use up the memory just freed. With the
// handler cleared, later failures throw std::bad_alloc directly.
void release_memory_reserve() {
    std::free(memory_reserve);
    memory_reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

// The soft limit of a resource, or nothing when it has none.
bool soft_limit(int resource, rlim_t& limit) {
    struct rlimit value {};
    // A failed query counts as no limit, and the caller's value stays as it was.
    if (getrlimit(resource, &value) != 0 || value.rlim_cur == RLIM_INFINITY) return false;
    limit = value.rlim_cur;
    return true;
}

}  // namespace

std::string error_text(int error) {
    std::string text = std::strerror(error);
    rlim_t limit = 0;
    switch (error) {
        case EMFILE:
            if (soft_limit(RLIMIT_NOFILE, limit))
                text += " (the open-files limit, ulimit -n, is " + std::to_string(limit) + ")";
            break;
        case ENFILE:
            text += " (the system's table of open files is full)";
            break;
        case ENAMETOOLONG:
        case ELOOP:
            text += path_error_note(error);
            break;
        case ENOMEM:
            if (soft_limit(RLIMIT_AS, limit))
                text += " (the address-space limit, ulimit -v, is " + std::to_string(limit / 1024) +
                        " KiB)";
            break;
        default:
            break;
    }
    return text;
}

// Needing exactly what is left is enough: with a limit of 20 and 3 needed, 17 open passes and 18
// fails. The reason is written only on failure.
bool descriptors_to_spare(int needed, std::string& reason) {
    rlim_t limit = 0;
    // Only a low limit is counted against: a descriptor at a time.
    constexpr rlim_t COUNTED_BELOW = 1024;
    if (!soft_limit(RLIMIT_NOFILE, limit) || limit >= COUNTED_BELOW) return true;
    int open_now = 0;
    for (rlim_t fd = 0; fd < limit; ++fd) {
        // F_GETFD fails on a number that is not open, so this counts open descriptors without
        // changing them.
        if (fcntl(static_cast<int>(fd), F_GETFD) >= 0) ++open_now;
    }
    if (static_cast<rlim_t>(open_now + needed) <= limit) return true;
    reason = "the open-files limit (ulimit -n) of " + std::to_string(limit) +
             " leaves too few for the run: " + std::to_string(open_now) +
             " are open and it needs " + std::to_string(needed) +
             " more; raise the limit (ulimit -n 64), then run again";
    return false;
}

bool set_aside_memory_reserve() {
    // The handler is installed only once the block exists, so a failure here leaves operator new
    // as it was.
    memory_reserve = std::malloc(MEMORY_RESERVE);
    if (!memory_reserve) return false;
    std::set_new_handler(release_memory_reserve);
    return true;
}

int report_out_of_memory(const char* name) {
    // Nothing may be allocated here: the figure is formatted on the stack.
    std::fputs(name, stderr);
    rlim_t limit = 0;
    if (!soft_limit(RLIMIT_AS, limit)) {
        std::fputs(": out of memory on the host, which sets no address-space limit (ulimit -v)\n",
                   stderr);
        return zm::EXIT_MACHINE_ERROR;
    }
    // In the unit ulimit -v takes.
    char kib[32];
    // A 64-bit number has at most 20 digits, so the buffer holds it with its end mark. A limit of
    // 1073741824 bytes prints as 1048576.
    std::snprintf(kib, sizeof kib, "%llu", static_cast<unsigned long long>(limit / 1024));
    std::fputs(": out of memory on the host (the address-space limit, ulimit -v, is ", stderr);
    std::fputs(kib, stderr);
    std::fputs(" KiB); raise it (ulimit -v unlimited), then run again\n", stderr);
    return zm::EXIT_MACHINE_ERROR;
}

}  // namespace zh
