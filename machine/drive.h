// DOS drive C: mapped to a host directory. A DOS path is first read as DOS
// reads it (dos_names below), then its names resolve one by one from a
// descriptor of the root directory, matching host names case-insensitively;
// every element is opened relative to the one before without following
// links, and a link is followed by the drive itself, so nothing outside the
// directory is ever reached, whatever changes on the host meanwhile.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/unique_fd.h"

namespace zm {

enum class DriveError {
    none,
    not_found,       // no such file on the drive, or a dangling link
    path_not_found,  // a folder on the way is missing or no folder, or not drive C:
    outside,         // a link on the path leads outside the drive
    wrong_kind,      // not a regular file (a directory, device, FIFO ...)
    read_only,       // opened for writing, but no write permission bit is set
    exists,          // a file asked to be made new is there already
    device,          // the name is a DOS device's (NUL, CON ...): no file is looked at
    host_error,      // the host refused (permissions, too many links ...)
};

// The longest path DOS reads, not counting a drive letter and its colon:
// one character more is "path not found".
constexpr size_t DOS_MAX_PATH = 79;

// The names of a DOS path as DOS reads it, in upper case: the drive letter
// (only C:) and empty elements dropped, spaces at either end of an element
// dropped, then "." dropped and ".." taking back the name before it (at the
// root it stays at the root), each name cut to eight characters and its
// extension to three, spaces at either end of both dropped, and a final dot
// with no extension meaning no extension. A name DOS refuses (a wildcard, a
// second dot, a control byte, nothing before the dot) is kept as an empty
// name, which matches nothing. Nothing for a path on another drive or one
// longer than DOS_MAX_PATH.
std::optional<std::vector<std::string>> dos_names(std::string_view dos_path);

// The DOS device a name as dos_names gives it stands for, whatever its
// extension ("NUL" for NUL.TXT, "CLOCK$" ...), or "" for a file's name.
std::string dos_device(std::string_view name);

// Where a walk that failed stopped: the DOS name it was on (its index in
// the path's names; -1 before the first), the host path that name was
// reached by, what the host holds under it (its type as lstat gives it; 0
// for nothing), and the host's error where a look or open on the way failed.
struct WalkStop {
    int name = -1;
    std::filesystem::path host_path;
    mode_t named = 0;
    int host_errno = 0;
};

// What a DOS path opened: the descriptor, the host path it was reached by
// (links kept as named) and the file's status; where it failed, why and
// where the walk stopped, and for a device name, the device.
struct DriveEntry {
    UniqueFd fd;
    std::filesystem::path host_path;
    struct stat status {};
    DriveError error = DriveError::none;
    std::string device;
    int host_errno = 0;  // the host's error when the file's own open failed
    WalkStop stop;       // for a walk that failed
    explicit operator bool() const { return error == DriveError::none; }
    static DriveEntry failed(DriveError error, int host_errno = 0) {
        DriveEntry entry;
        entry.error = error;
        entry.host_errno = host_errno;
        return entry;
    }
};

class Drive {
public:
    explicit Drive(std::filesystem::path root);

    // Opens the regular file a DOS path names, with open(2) access and
    // creation flags (O_RDONLY, O_RDWR, O_CREAT ...). A device or FIFO is
    // refused before it is opened, so opening one has no side effect; so is
    // a file with no write permission bit opened for writing (a read-only
    // DOS file, also for root). A file made is given its DOS name; with
    // O_CREAT | O_EXCL, a file there already is `exists`. A DOS device's
    // name in a folder that exists is `device` (or `exists`, asked to be
    // made new), and no host file of that name is looked at or made.
    DriveEntry open_file(std::string_view dos_path, int flags) const;
    // Opens the directory a DOS path names, for reading.
    DriveEntry open_directory(std::string_view dos_path) const;

    // The host path of an existing file or directory, or nothing when the
    // path is not on drive C:, does not exist, or would leave the root.
    std::optional<std::filesystem::path> resolve(std::string_view dos_path) const;

private:
    enum class Want { file, directory, any };
    struct Walk;
    DriveEntry walk(std::string_view dos_path, Want want, int flags) const;

    std::filesystem::path root_;
    UniqueFd root_fd_;
    // The root's absolute and canonical spellings: an absolute link target
    // under either stays on the drive.
    std::filesystem::path absolute_root_;
    std::filesystem::path canonical_root_;
};

}  // namespace zm
