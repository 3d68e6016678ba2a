/*
 * Runs the open and its checks in sequence; the first failure returns its status and leaves the
 * result without a descriptor.
 */
#include "system/regular_file.h"

#include <cerrno>

namespace zm {

RegularFile open_regular(int dir, const char* name, int flags, const struct stat* looked,
                         mode_t mode) {
    RegularFile file;
    UniqueFd fd(::openat(dir, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.valid()) {
        // The status is still its default, failed.
        file.error = errno;
        return file;
    }
    if (fstat(fd.get(), &file.info) != 0) {
        file.status = OpenStatus::host_error;
        file.error = errno;
        return file;
    }
    if (!S_ISREG(file.info.st_mode)) {
        file.status = OpenStatus::not_regular;
        return file;
    }
    // Inode numbers are unique only within one device, so both must match.
    if (looked && (file.info.st_dev != looked->st_dev || file.info.st_ino != looked->st_ino)) {
        file.status = OpenStatus::swapped;
        return file;
    }
    if (!clear_nonblock(fd.get())) {
        file.status = OpenStatus::host_error;
        file.error = errno;
        return file;
    }
    // Until this move the local fd owns the descriptor, so a failed check closes it on return.
    file.fd = std::move(fd);
    file.status = OpenStatus::opened;
    return file;
}

}  // namespace zm
