// The browser's host calls, in place of machine/host_calls.cpp: the page's
// drive is in memory and only this tab uses it, so there is nothing to lock
// against and nothing to sync, and a browser runs no programs.
#include "machine/host_calls.h"

namespace zm::host_calls {

LockResult try_lock(int, bool) { return LockResult::locked; }

void unlock(int) {}

bool sync_data(int) { return true; }

std::optional<int> run_program(int, const std::string&, const std::vector<std::string>&) {
    return std::nullopt;
}

}  // namespace zm::host_calls
