// The one way a host file that must be a regular file is opened, by the
// machine and the host alike: the open never waits on a FIFO or device and
// takes no controlling terminal, the descriptor is close-on-exec, and the
// file is checked on the descriptor itself, so one swapped in after a look
// is never used. Reads and writes on it wait as usual.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "system/unique_fd.h"

namespace zm {

enum class OpenStatus {
    opened,
    failed,       // the open failed: `error` says why
    not_regular,  // a directory, device, FIFO or socket
    swapped,      // not the file looked at
    host_error,   // the descriptor could not be checked or set up: `error`
};

struct RegularFile {
    UniqueFd fd;  // valid only when opened
    OpenStatus status = OpenStatus::failed;
    struct stat info {};  // the descriptor's, once opened
    int error = 0;        // errno, for failed and host_error
    bool opened() const { return status == OpenStatus::opened; }
};

// Opens `name` relative to the directory `dir` (AT_FDCWD for a path) with
// `flags` (the access, O_NOFOLLOW, O_CREAT ... as the caller needs) and, for
// a file made, `mode`. When `looked` is given, the file opened must be that
// very file (its device and inode).
RegularFile open_regular(int dir, const char* name, int flags, const struct stat* looked = nullptr,
                         mode_t mode = 0666);

}  // namespace zm
