// DOS drive C: mapped to a host directory. Paths resolve element by element
// from a descriptor of the root directory, names matching case-insensitively;
// every element is opened relative to the one before without following
// links, and a link is followed by the drive itself, so nothing outside the
// directory is ever reached, whatever changes on the host meanwhile.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "machine/unique_fd.h"

namespace zm {

enum class DriveError {
    none,
    not_found,    // no such file or directory on the drive, or a dangling link
    outside,      // the path or a link on it leads outside the drive
    wrong_kind,   // not a regular file (a directory, device, FIFO ...), or not a directory
    host_error,   // the host refused (permissions, too many links ...)
};

// What a DOS path opened: the descriptor, the host path it was reached by
// (links kept as named) and the file's status.
struct DriveEntry {
    UniqueFd fd;
    std::filesystem::path host_path;
    struct stat status {};
    DriveError error = DriveError::none;
    explicit operator bool() const { return error == DriveError::none; }
    static DriveEntry failed(DriveError error) {
        DriveEntry entry;
        entry.error = error;
        return entry;
    }
};

class Drive {
public:
    explicit Drive(std::filesystem::path root);

    // Opens the regular file a DOS path names, with open(2) access and
    // creation flags (O_RDONLY, O_RDWR, O_CREAT ...). A device or FIFO is
    // refused before it is opened, so opening one has no side effect.
    DriveEntry open_file(std::string_view dos_path, int flags) const;
    // Opens the directory a DOS path names, for reading.
    DriveEntry open_directory(std::string_view dos_path) const;

    // The host path of an existing file or directory, or nothing when the
    // path is not on drive C:, does not exist, or would leave the root.
    std::optional<std::filesystem::path> resolve(std::string_view dos_path) const;

private:
    enum class Want { file, directory, any };
    DriveEntry walk(std::string_view dos_path, Want want, int flags) const;

    std::filesystem::path root_;
    UniqueFd root_fd_;
    // The root's absolute and canonical spellings: an absolute link target
    // under either stays on the drive.
    std::filesystem::path absolute_root_;
    std::filesystem::path canonical_root_;
};

const char* drive_error_text(DriveError error);

}  // namespace zm
