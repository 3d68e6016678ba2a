#include "host/run/run_drive.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "host/records/appmgr_file.h"
#include "host/records/sample_appmgr.h"
#include "host/run/file_bytes.h"
#include "host/run/host_limits.h"
#include "host/run/host_path.h"
#include "host/run/reached_path.h"
#include "machine/drive.h"
#include "shell/patch.h"
#include "system/ascii.h"
#include "system/host_calls.h"
#include "system/regular_file.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

constexpr int DESCRIPTORS_TO_FIND_ON_THE_DRIVE = 4;
constexpr int DESCRIPTORS_TO_FIND_A_LONE_FILE = 3;

// A host file given by its path, for reading; only a regular file (a FIFO
// or device is refused without waiting on it). Where it cannot be opened,
// errno says why.
zm::UniqueFd open_host_file(const fs::path& file) {
    zm::RegularFile opened = zm::open_regular(AT_FDCWD, file.c_str(), O_RDONLY);
    if (!opened.opened()) errno = opened.error != 0 ? opened.error : EINVAL;
    return std::move(opened.fd);
}

// A host path that opens the user's file as found while it is open,
// whatever becomes of its names; where the host has none, the name it was
// found by.
fs::path reopen_path(const RunDrive& drive) {
    const std::string by_fd = zm::host_calls::path_of_open_file(drive.user_fd.get());
    return by_fd.empty() ? drive.user_file : fs::path(by_fd);
}

// A path with its folder's links resolved: the folder that holds the entry
// itself. The path as it is when the folder cannot be resolved.
fs::path in_real_folder(const fs::path& path) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
    if (ec || path.filename().empty() || path.filename() == "." || path.filename() == "..")
        return path;
    return folder / path.filename();
}

// The file a path names once its final links are followed, as the drive
// follows its own: each link's target is read and taken from the folder
// that holds the link. Where the links go round, the path as given.
fs::path resolve_final_links(const fs::path& given) {
    constexpr int MAX_LINKS = 40;  // as many as the host follows in one path
    fs::path file = in_real_folder(given);
    for (int hops = 0; hops < MAX_LINKS; ++hops) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
        std::error_code ec;
        const fs::path target = fs::read_symlink(file, ec);
        if (ec) return file;
        file = in_real_folder(target.is_absolute() ? target : file.parent_path() / target);
    }
    return given;
}

// A lone file given with --file, reached as the kernel reaches it: the
// path opened with O_PATH (links and ".." as open(2) reads them; nothing is
// opened, so a FIFO or device is neither waited on nor woken), refused
// from its status unless regular, and named by that descriptor. Its folder
// is then opened and the file opened within it without following a link,
// and must be the file reached: the backup goes beside the file itself
// (never beside a link, never in /dev for /dev/stdin).
void open_lone_file(const fs::path& given, RunDrive& drive) {
    drive.lone_file = true;
    drive.given_file = given;
    // Where the path reaches nothing, the hints name where its links lead.
    drive.user_file = resolve_final_links(given);
    drive.session.lone_file = drive.user_file;  // the outputs keep off it
    const zm::UniqueFd reached(::open(given.c_str(), O_PATH | O_CLOEXEC));
    struct stat st {};
    if (!reached.valid() || ::fstat(reached.get(), &st) != 0) {
        drive.open_errno = errno;
        return;
    }
    drive.reached_kind = st.st_mode & S_IFMT;
    drive.reached_links = st.st_nlink;
    const std::optional<fs::path> name = name_of_open_file(reached.get(), st, drive.user_file);
    // What no folder names (a pipe, say) is refused for its kind, by the
    // name it was given.
    if (!name && !S_ISREG(st.st_mode)) {
        drive.user_file = given;
        drive.drive_error = zm::DriveError::wrong_kind;
        return;
    }
    if (!name) {
        drive.unnamed = true;
        return;
    }
    drive.user_file = *name;
    drive.session.lone_file = drive.user_file;
    if (!S_ISREG(st.st_mode)) {
        drive.drive_error = zm::DriveError::wrong_kind;
        return;
    }
    zm::UniqueFd folder = open_folder(drive.user_file.parent_path());
    drive.open_errno = errno;
    if (!folder.valid()) return;
    zm::RegularFile file = zm::open_regular(folder.get(), drive.user_file.filename().c_str(),
                                            O_RDONLY | O_NOFOLLOW, &st);
    drive.open_errno = file.error;
    // Renamed or replaced since it was reached: no name holds it now.
    if (file.status == zm::OpenStatus::swapped) drive.unnamed = true;
    if (file.status == zm::OpenStatus::not_regular) drive.drive_error = zm::DriveError::wrong_kind;
    if (!file.opened()) return;
    drive.user_fd = std::move(file.fd);
    drive.user_folder_fd = std::move(folder);
}

// Why a file reached with --file is not run on: no folder holds it under
// a name, so no backup could go beside it.
std::string unnamed_refusal(const RunDrive& drive) {
    const std::string given = drive.given_file.string();
    if (drive.reached_links == 0)
        return given +
               " reaches a file that has no name in any folder (it was removed while open), so "
               "no backup can go beside it and no other program can open it; copy its bytes to "
               "a file of their own and give that with --file";
    return given +
           " reaches a file that no folder holds under a name that leads to it (an anonymous "
           "file, or one renamed or replaced meanwhile), so no backup can go beside it; copy its "
           "bytes to a file of their own and give that with --file";
}

// A path the host could not follow: too long, or links that go round.
bool unfollowable(int error) { return error == ENAMETOOLONG || error == ELOOP; }

// Finds and opens the user's file: --file's path, or the drive's own.
void find_user_file(const DataFileSettings& settings, RunDrive& drive) {
    if (settings.file) {
        // "." and doubled separators go; ".." stays for the kernel to read.
        const fs::path given = absolute_or_given(*settings.file);
        open_lone_file(has_parent_step(given) ? given : given.lexically_normal(), drive);
        return;
    }
    drive.current_directory = !settings.drive_c_given;
    // Opened as the machine opens it: a link that leaves the drive is no file.
    const zm::Drive on_drive(drive.session.root);
    zm::DriveEntry found = on_drive.open_file(APPMGR_PATH, O_RDONLY);
    drive.drive_error = found.error;
    drive.drive_stop = found.stop;
    drive.open_errno = errno;
    if (found) {
        drive.user_file = found.host_path;
        drive.user_fd = std::move(found.fd);
        drive.user_folder_fd = on_drive.open_directory("C:\\_DAT").fd;
        drive.folder_errno = errno;
    } else if (std::optional<fs::path> named = on_drive.resolve(APPMGR_PATH)) {
        drive.user_file = *named;  // there, but no regular file
    } else {
        const std::optional<fs::path> folder = on_drive.resolve("C:\\_DAT");
        drive.user_file = (folder ? *folder : drive.session.root / "_DAT") / "APPMGR.DAT";
    }
}

// Why the data file found is no file the program could open: a directory,
// device, FIFO or socket, refused before anything runs (the program would
// only fail to open it). Empty when it is not one of those.
std::string wrong_kind_refusal(const RunDrive& drive) {
    struct stat st {};
    if (drive.drive_error != zm::DriveError::wrong_kind) return {};
    // A lone file's kind is known from its status, taken before any open.
    if (drive.reached_kind != 0)
        st.st_mode = drive.reached_kind;
    else if (::stat(drive.user_file.c_str(), &st) != 0)
        return {};
    if (S_ISREG(st.st_mode)) return {};
    const std::string name = drive.user_file.string();
    if (S_ISDIR(st.st_mode)) {
        const std::string text = name + " is a directory, not the data file";
        if (!drive.lone_file) return text;
        // The palmtop's own folder: the drive is the folder above it.
        if (zm::equal_ignoring_case(drive.user_file.filename().string(), "_DAT"))
            return text + "; give the drive that holds it with --drive-c " +
                   drive.user_file.parent_path().string() + ", or the file itself with --file " +
                   (drive.user_file / "APPMGR.DAT").string();
        return text + "; for a copy of the whole drive C:, give --drive-c " + name;
    }
    return name + " is " + file_kind(st.st_mode) +
           ", not a regular file, so it cannot be the data file";
}

// The program patches a copy: its writes never reach the user's file.
bool place_copy(const std::vector<uint8_t>& bytes, mode_t mode, RunDrive& drive,
                std::string& error) {
    if (!drive.private_copy.create(bytes, mode, error)) return false;
    drive.patched_file = drive.private_copy.path();
    drive.session.placed_file = zm::PlacedFile{APPMGR_PATH, drive.patched_file};
    return true;
}

}  // namespace

bool check_drive(const std::filesystem::path& dir, std::string& error) {
    std::error_code ec;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 && (errno == ELOOP || errno == ENAMETOOLONG)) {
        error = "cannot use '" + dir.string() + "' as drive C: " + error_text(errno);
        return false;
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(dir, ec));
        error = "cannot use '" + dir.string() +
                "' as drive C: " + (missing ? "it does not exist" : "it is not a directory");
        return false;
    }
    std::filesystem::directory_iterator probe(dir, ec);
    if (ec) {
        error = "cannot use '" + dir.string() + "' as drive C: " + ec.message();
        return false;
    }
    return true;
}

zm::UniqueFd RunDrive::open_user_file() const {
    if (!user_fd.valid()) return zm::UniqueFd();
    return open_host_file(reopen_path(*this));
}

zm::UniqueFd RunDrive::open_patched() const {
    if (patched_file.empty()) return zm::UniqueFd();
    if (!private_copy.path().empty()) return open_host_file(private_copy.path());
    return open_user_file();
}

bool find_data_file(const DataFileSettings& settings, RunDrive& drive, std::string& error) {
    if (!settings.file && !check_drive(settings.drive_c, error)) {
        std::error_code ec;
        if (fs::is_regular_file(settings.drive_c, ec))
            error += std::string("; to ") + (settings.kind == RunKind::list ? "list" : "patch") +
                     " that file alone, give --file " + settings.drive_c.string();
        return false;
    }
    drive.session.root = settings.file ? fs::path() : folder_spelling(settings.drive_c);
    // The look-up holds its descriptors at once: the drive's walk its root
    // and every folder down to the file; a lone file's its O_PATH look-up,
    // its folder and the file.
    if (!descriptors_to_spare(
            settings.file ? DESCRIPTORS_TO_FIND_A_LONE_FILE : DESCRIPTORS_TO_FIND_ON_THE_DRIVE,
            error))
        return false;
    find_user_file(settings, drive);
    if (drive.unnamed) {
        error = unnamed_refusal(drive);
        return false;
    }
    // Out of descriptors, the program could open nothing either: a limit
    // to name, not a file to blame. A path the host cannot follow is no
    // missing file either.
    const int failed = drive.open_errno;
    if (!drive.user_fd.valid() &&
        (failed == EMFILE || failed == ENFILE || (drive.lone_file && unfollowable(failed)))) {
        const fs::path& named = unfollowable(failed) ? drive.given_file : drive.user_file;
        error = "cannot open " + named.string() + ": " + error_text(failed);
        return false;
    }
    error = wrong_kind_refusal(drive);
    return error.empty();
}

std::string not_appmgr_refusal(const RunDrive& drive, bool forced) {
    std::string problem;
    if (!drive.user_file_regular() || !appmgr_problem(drive.user_fd.get(), problem)) return {};
    return problem.empty() ? problem : not_appmgr_text(drive.user_file.string(), problem, forced);
}

std::optional<bool> path_names_user_file(const DataFileSettings& settings, const RunDrive& drive) {
    RunDrive again;
    again.session.root = drive.session.root;
    find_user_file(settings, again);
    struct stat was {
    }, now{};
    if (!again.user_fd.valid())
        return again.open_errno == EMFILE || again.open_errno == ENFILE ? std::nullopt
                                                                        : std::optional(false);
    if (fstat(drive.user_fd.get(), &was) != 0 || fstat(again.user_fd.get(), &now) != 0)
        return std::nullopt;
    return was.st_dev == now.st_dev && was.st_ino == now.st_ino;
}

bool prepare_drive(const DataFileSettings& settings, RunDrive& drive, std::string& error) {
    if (settings.kind == RunKind::demo) {
        // A sample file on a drive with nothing else on it.
        drive.session.root.clear();
        return place_copy(sample_appmgr_bytes(), 0644, drive, error);
    }
    if (!find_data_file(settings, drive, error)) return false;
    // A file that cannot be the palmtop's is neither backed up nor run on
    // (nor copied for a dry run) unless the owner insists.
    if (!settings.force) {
        error = not_appmgr_refusal(drive);
        if (!error.empty()) return false;
    }

    if (settings.kind == RunKind::dry_run && drive.user_file_regular()) {
        std::vector<uint8_t> bytes;
        mode_t mode = 0;
        if (!read_open_file(drive.user_fd.get(), drive.user_file, bytes, mode, error)) return false;
        return place_copy(bytes, mode, drive, error);
    }
    // The program opens the file found here or, when there was none, no
    // file at all: never one that appeared in the meantime.
    drive.session.placed_file =
        zm::PlacedFile{APPMGR_PATH, drive.user_fd.valid() ? reopen_path(drive) : fs::path()};
    if (drive.user_file_regular()) drive.patched_file = drive.user_file;
    return true;
}

}  // namespace zh
