#include "host/run/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/run/host_limits.h"
#include "host/run/host_path.h"
#include "machine/drive.h"
#include "shell/patch.h"
#include "system/regular_file.h"
#include "system/unique_fd.h"

namespace zh {

namespace fs = std::filesystem;

namespace {

FileIdentity identity(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::optional<FileIdentity> identity_of(const fs::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return identity(st);
}

// Every entry of the folder open at fd, links as themselves.
void read_entries(int fd, ProtectedFiles& kept) {
    const int listed = dup(fd);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) close(listed);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            kept.entries.emplace_back(identity(st), name);
    }
    closedir(dir);
}

void keep_folder(int fd, const fs::path& name, ProtectedFiles& kept) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return;
    kept.data_folder = identity(st);
    kept.folder_name = name;
    read_entries(fd, kept);
}

// Why a file of this identity may not be written, or empty.
std::string file_refusal(const ProtectedFiles& kept, const FileIdentity& file) {
    if (file == kept.data_file) return "it is the data file itself";
    for (const auto& [entry, name] : kept.entries) {
        if (entry == file)
            return "it is the same file as " + name + " in the data folder " +
                   kept.folder_name.string();
    }
    return {};
}

// Whether dir (a path) is the data folder or, where that counts, below it.
bool within_data_folder(const ProtectedFiles& kept, const fs::path& dir) {
    if (!kept.data_folder) return false;
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (ec) return false;
    for (fs::path at = real;; at = at.parent_path()) {
        if (identity_of(at) == kept.data_folder) return true;
        if (!kept.below_folder_too || at == at.parent_path()) return false;
    }
}

std::string folder_words(const ProtectedFiles& kept) {
    return kept.below_folder_too ? "it lies in drive C:'s _DAT folder"
                                 : "it lies in the data file's folder " + kept.folder_name.string();
}

}  // namespace

ProtectedFiles protected_files(const fs::path& drive_c) {
    ProtectedFiles kept;
    kept.below_folder_too = true;
    const zm::Drive drive(drive_c);
    const zm::DriveEntry file = drive.open_file(APPMGR_PATH, O_RDONLY);
    if (file) kept.data_file = identity(file.status);
    const zm::DriveEntry folder = drive.open_directory("C:\\_DAT");
    if (folder) keep_folder(folder.fd.get(), folder.host_path, kept);
    return kept;
}

ProtectedFiles protected_lone_file(const fs::path& file) {
    ProtectedFiles kept;
    kept.data_file = identity_of(file);
    const fs::path folder = absolute_or_given(file).parent_path();
    const zm::UniqueFd fd = open_folder(folder);
    keep_folder(fd.get(), folder, kept);
    return kept;
}

std::string folder_refusal(const ProtectedFiles& kept, int fd, const fs::path& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return error_text(errno);
    if (identity(st) == kept.data_folder || within_data_folder(kept, path))
        return folder_words(kept);
    return {};
}

std::string output_refusal(const ProtectedFiles& kept, const fs::path& path, bool directory) {
    struct stat looked {};
    const bool exists = stat(path.c_str(), &looked) == 0;
    // A folder is compared with the data folder below, not with its entries.
    if (exists && !directory) {
        const std::string refusal = file_refusal(kept, identity(looked));
        if (!refusal.empty()) return refusal;
        if (!S_ISREG(looked.st_mode))
            return std::string("it is ") + file_kind(looked.st_mode, DeviceWords::plain) +
                   ", not a regular file";
    }
    fs::path dir = directory ? path : absolute_or_given(path).parent_path();
    // A link to a file elsewhere lands the output where the file is.
    std::error_code ec;
    if (!directory && exists) {
        const fs::path real = fs::canonical(path, ec);
        if (!ec) dir = real.parent_path();
    }
    if (within_data_folder(kept, dir)) return folder_words(kept);
    return {};
}

FILE* open_trace(const ProtectedFiles& kept, const fs::path& path, std::string& error) {
    const std::string named = "the trace file '" + path.string() + "'";
    std::string refusal = output_refusal(kept, path, false);
    if (!refusal.empty()) {
        error = "will not write " + named + ": " + refusal;
        return nullptr;
    }
    // A FIFO swapped in after the look above is met without waiting for a
    // reader, then refused.
    int flags = O_WRONLY | O_CREAT;
    struct stat link {};
    struct stat target {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link is the user's way of naming their own file, or a trap laid
        // by someone else: only a regular file of this user is written.
        if (stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode) ||
            target.st_uid != geteuid()) {
            error =
                "will not write " + named + ": it is a link, and not to a regular file of your own";
            return nullptr;
        }
    } else {
        flags |= O_NOFOLLOW;
    }
    zm::RegularFile file =
        zm::open_regular(AT_FDCWD, path.c_str(), flags, S_ISLNK(link.st_mode) ? &target : nullptr);
    if (file.status == zm::OpenStatus::failed || file.status == zm::OpenStatus::host_error) {
        error = "cannot write " + named + ": " + error_text(file.error);
        return nullptr;
    }
    // The open may have met another file than the one checked: check the
    // one it met before cutting it.
    if (file.status == zm::OpenStatus::not_regular) {
        error = "will not write " + named + ": it is " +
                file_kind(file.info.st_mode, DeviceWords::plain) + ", not a regular file";
        return nullptr;
    }
    refusal = file_refusal(kept, identity(file.info));
    if (!refusal.empty() || file.status == zm::OpenStatus::swapped) {
        error = "will not write " + named + ": " +
                (refusal.empty() ? std::string("it changed while it was opened") : refusal);
        return nullptr;
    }
    zm::UniqueFd fd = std::move(file.fd);
    if (ftruncate(fd.get(), 0) != 0) {
        error = "cannot write " + named + ": " + error_text(errno);
        return nullptr;
    }
    FILE* stream = fdopen(fd.get(), "w");
    if (!stream) {
        error = "cannot write " + named + ": " + error_text(errno);
        return nullptr;
    }
    fd.release();  // the stream closes it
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
