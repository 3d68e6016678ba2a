// One line for the error stream, after the program's own "Fatal error" line,
// that says in host terms what a failed run found and what to do about it.
#pragma once

#include <cstddef>
#include <string>

#include "host/run/run_drive.h"

namespace zh {

struct FailureFacts {
    int status = 0;
    const RunDrive* drive = nullptr;
    size_t script_keys = 0;  // keys given with --keys and --keys-file
};

// Empty for an exit status that needs no explanation (0, 1, 2, 66 ...).
std::string failure_hint(const FailureFacts& facts);

// Why the program could not open the user's data file for update, in the
// words of the hint after a failed open.
std::string why_not_opened(const RunDrive& drive);

}  // namespace zh
