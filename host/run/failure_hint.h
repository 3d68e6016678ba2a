// One line for the error stream, after the program's own "Fatal error" line,
// that says in host terms what a failed run found and what to do about it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "host/run/run_drive.h"
#include "machine/machine.h"

namespace zh {

struct FailureFacts {
    int status = 0;
    const RunDrive* drive = nullptr;
    size_t script_keys = 0;  // keys given with --keys and --keys-file
    // A write the host reported done did not read back as written.
    bool write_not_read_back = false;
    // The host's error when a write's sync to the disk failed; 0 when none did.
    int sync_error = 0;
    // The backup that holds the file as it was before the run; empty when
    // none is left.
    std::filesystem::path backup;
    bool no_backup = false;  // --no-backup: none was made
    // Why the program's open failed, as the machine found it; none without a run.
    std::optional<zm::OpenFailure> open_failure;
};

// The file system a file is on, in words for a hint: "fusefat, through
// FUSE", "a FUSE file system", "ext4"; empty when the host cannot tell.
std::string file_system_name(const std::filesystem::path& file);

// Empty for an exit status that needs no explanation (0, 1, 2, 66 ...).
std::string failure_hint(const FailureFacts& facts);

}  // namespace zh
