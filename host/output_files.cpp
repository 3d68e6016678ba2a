#include "host/output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host_path.h"
#include "machine/drive.h"
#include "shell/patch.h"

namespace zh {

namespace fs = std::filesystem;

namespace {

std::optional<std::pair<dev_t, ino_t>> identity(const struct stat& st) {
    return std::pair(st.st_dev, st.st_ino);
}

std::optional<std::pair<dev_t, ino_t>> identity_of(const fs::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return identity(st);
}

// Whether dir is the data folder or lies below it.
bool within_data_folder(const ProtectedFiles& kept, const fs::path& dir) {
    if (!kept.data_folder) return false;
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (ec) return false;
    for (fs::path at = real;; at = at.parent_path()) {
        if (identity_of(at) == kept.data_folder) return true;
        if (at == at.parent_path()) return false;
    }
}

}  // namespace

ProtectedFiles protected_files(const fs::path& drive_c) {
    ProtectedFiles kept;
    const zm::Drive drive(drive_c);
    const zm::DriveEntry file = drive.open_file(APPMGR_PATH, O_RDONLY);
    if (file) kept.data_file = identity(file.status);
    const zm::DriveEntry folder = drive.open_directory("C:\\_DAT");
    if (folder) kept.data_folder = identity(folder.status);
    return kept;
}

ProtectedFiles protected_lone_file(const fs::path& file) {
    ProtectedFiles kept;
    kept.data_file = identity_of(file);
    return kept;
}

std::string output_refusal(const ProtectedFiles& kept, const fs::path& path, bool directory) {
    const std::optional<std::pair<dev_t, ino_t>> existing = identity_of(path);
    if (existing && existing == kept.data_file) return "it is drive C:'s APPMGR.DAT";
    fs::path dir = directory ? path : absolute_or_given(path).parent_path();
    // A link to a file elsewhere lands the output where the file is: it may
    // be the backup beside the data file.
    std::error_code ec;
    if (!directory && existing) {
        const fs::path real = fs::canonical(path, ec);
        if (!ec) dir = real.parent_path();
    }
    if (within_data_folder(kept, dir)) return "it lies in drive C:'s _DAT folder";
    return {};
}

FILE* open_trace(const ProtectedFiles& kept, const fs::path& path, std::string& error) {
    const std::string named = "the trace file '" + path.string() + "'";
    std::string refusal = output_refusal(kept, path, false);
    if (!refusal.empty()) {
        error = "will not write " + named + ": " + refusal;
        return nullptr;
    }
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
    struct stat link {};
    struct stat target {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link is the user's way of naming their own file, or a trap laid
        // by someone else: only a regular file of this user is written.
        if (stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode) ||
            target.st_uid != geteuid()) {
            error = "will not write " + named +
                    ": it is a link, and not to a regular file of your own";
            return nullptr;
        }
    } else {
        flags |= O_NOFOLLOW;
    }
    const int fd = open(path.c_str(), flags, 0666);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0) {
        error = "cannot write " + named + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    // The open may have met another file than the one checked: check the
    // one it met before cutting it.
    if (identity(opened) == kept.data_file ||
        (S_ISLNK(link.st_mode) && identity(opened) != identity(target))) {
        close(fd);
        error = "will not write " + named + ": it changed while it was opened";
        return nullptr;
    }
    if (S_ISREG(opened.st_mode) && ftruncate(fd, 0) != 0) {
        error = "cannot write " + named + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "w");
    if (!stream) {
        error = "cannot write " + named;
        close(fd);
    }
    return stream;
}

FILE* create_temporary(const fs::path& dir, const std::string& stem, fs::path& temporary_name) {
    std::string name = (dir / ("." + stem + ".XXXXXX")).string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    temporary_name.clear();
    if (fd < 0) return nullptr;
    temporary_name = name;
    // mkostemp makes the file for its owner alone; give it the mode any new
    // file of the user gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* stream = fdopen(fd, "wb");
    if (!stream) close(fd);
    return stream;
}

}  // namespace zh
