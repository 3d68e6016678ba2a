// Why the program could not open the data file for update, in host terms:
// from the reason the machine kept, from where the drive's walk stopped,
// and, for what those do not say, from a look at the file system.
#pragma once

#include <string>

#include "host/run/failure_hint.h"
#include "host/run/run_drive.h"

namespace zh {

// The hint's text after a failed open (without the program's name).
std::string open_failure_hint(const FailureFacts& facts);

// The same for a run that has not started (a dry run's note, --list).
std::string why_not_opened(const RunDrive& drive);

}  // namespace zh
