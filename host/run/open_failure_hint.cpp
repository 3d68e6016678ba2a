#include "host/run/open_failure_hint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/run/host_limits.h"
#include "host/run/host_path.h"
#include "machine/drive.h"
#include "machine/machine.h"
#include "shell/patch.h"
#include "system/ascii.h"
#include "system/unique_fd.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

const char* const LEADS_NOWHERE = " is a link that leads nowhere";
const char* const LINK_LOOP = " is a link loop: its links lead round to one another";

// Where else to look, never naming again what the owner gave.
std::string where_to_look(const FailureFacts& facts) {
    if (facts.drive->lone_file)
        return "check the path given with --file, or give the palmtop's drive with --drive-c DIR";
    if (facts.drive->current_directory)
        return "give the palmtop's drive with --drive-c DIR, or a lone copy of the file with "
               "--file PATH (no --drive-c was given, so the current directory was drive C:)";
    return "check that --drive-c names the palmtop's drive (the folder that holds _DAT), or give "
           "a lone copy of the file with --file PATH";
}

// The data file lying in dir itself (named in any case), or nothing.
std::optional<fs::path> data_file_in(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (zm::equal_ignoring_case(it->path().filename().string(), "APPMGR.DAT"))
            return it->path();
    }
    return std::nullopt;
}

// A drive C: that is the _DAT folder, or a folder the file was copied to
// alone: the file is right there, so say how to reach it.
std::string data_file_without_folder(const FailureFacts& facts, const fs::path& root,
                                     const fs::path& file) {
    std::string text = "drive C: (" + root.string() + ") has no _DAT folder, but holds " +
                       file.filename().string() + " itself: give that file with --file " +
                       file.string();
    if (zm::equal_ignoring_case(root.filename().string(), "_DAT"))
        text += ", or the folder above it with --drive-c " + root.parent_path().string();
    if (facts.drive->current_directory)
        text += " (no --drive-c was given, so the current directory was drive C:)";
    return text;
}

// The first folder on the way to file that is missing, no folder or may not
// be searched, named with why; nothing when every one can be passed.
std::optional<std::string> folder_on_the_way(const fs::path& file) {
    fs::path at;
    for (const fs::path& element : file.parent_path()) {
        at /= element;
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0)
            return errno == ENOENT ? "the folder " + at.string() + " does not exist"
                                   : at.string() + " cannot be reached: " + std::strerror(errno);
        if (!S_ISDIR(st.st_mode)) return at.string() + " is not a folder";
        if (::access(at.c_str(), X_OK) != 0)
            return "the folder " + at.string() + " may not be entered by this user (" +
                   std::strerror(errno) + ")";
    }
    return std::nullopt;
}

std::string data_folder_unreadable(const fs::path& folder, int error) {
    return "the _DAT folder " + folder.string() + " cannot be read by this user (" +
           std::strerror(error) + ")";
}

// What is wrong with drive C:'s _DAT folder (named in any case), when it is
// there but the drive cannot go in: a link that leads nowhere or off the
// drive, no folder, or a folder that cannot be read. Nothing when it is
// missing or fine.
std::optional<std::string> data_folder_failure(const FailureFacts& facts) {
    const fs::path& root = facts.drive->session.root;
    std::optional<fs::path> folder;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (zm::equal_ignoring_case(it->path().filename().string(), "_DAT")) folder = it->path();
    }
    if (!folder) return std::nullopt;
    const std::string name = folder->string();
    struct stat link {};
    struct stat st {};
    if (::lstat(folder->c_str(), &link) != 0) return std::nullopt;
    if (S_ISLNK(link.st_mode)) {
        if (::stat(folder->c_str(), &st) != 0)
            return "the _DAT folder " + name + (errno == ELOOP ? LINK_LOOP : LEADS_NOWHERE);
        if (!zm::Drive(root).resolve("C:\\_DAT"))
            return "the _DAT folder " + name +
                   " is a link that leads outside drive C:; copy the "
                   "folder it points to onto the drive instead";
    } else if (::stat(folder->c_str(), &st) != 0) {
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) return name + " is not a folder, so drive C: has no _DAT folder";
    // The drive lists the folder to match names in any case.
    const zm::UniqueFd opened = open_folder(*folder);
    if (!opened.valid() || ::access(folder->c_str(), R_OK | X_OK) != 0)
        return data_folder_unreadable(*folder, errno);
    return std::nullopt;
}

// Drive C: has no _DAT folder; where the data file lies in drive C: itself,
// how to reach it. The drive looks for the file in _DAT only, so whether it
// lies beside is this look's own.
std::string no_data_folder(const FailureFacts& facts, const fs::path& file) {
    const fs::path root = file.parent_path().parent_path();
    if (const std::optional<fs::path> lying = data_file_in(root))
        return data_file_without_folder(facts, root, *lying);
    return "drive C: (" + root.string() + ") has no _DAT folder; " + where_to_look(facts);
}

std::string missing(const FailureFacts& facts, const fs::path& file) {
    if (facts.drive->lone_file) {
        if (const std::optional<std::string> folder = folder_on_the_way(file))
            return *folder + ", so " + file.string() + " cannot be found; " + where_to_look(facts);
        if (facts.drive->given_file != file)
            return facts.drive->given_file.string() + " is a link to " + file.string() +
                   ", which does not exist; " + where_to_look(facts);
    }
    if (!facts.drive->lone_file) {
        std::error_code ec;
        if (!fs::is_directory(file.parent_path(), ec)) return no_data_folder(facts, file);
    }
    if (facts.drive->lone_file)
        return "the file named by --file, " + file.string() + ", does not exist; " +
               where_to_look(facts);
    return file.string() + " does not exist; " + where_to_look(facts);
}

const char* const OWN_COPY = "; patch a copy of your own with --file PATH";

std::string read_only_file_system(const std::string& name) {
    return name +
           " is on a read-only file system; copy it to a writable disk and give the "
           "copy with --file PATH";
}

// A file with no write permission bit: chmod helps only its owner (and
// root); anyone else patches a copy.
std::string no_write_bit(const std::string& name, const struct stat& st) {
    const bool may_chmod = st.st_uid == geteuid() || geteuid() == 0;
    return name + " is read-only" +
           (may_chmod ? std::string("; make it writable (chmod u+w) to patch it")
                      : std::string(" and belongs to another user") + OWN_COPY);
}

std::string not_writable(const std::string& name, int error) {
    return name + " may not be written by this user (" + std::strerror(error) + ")" + OWN_COPY;
}

// Another program's lock kept the program's own off; the machine's own line
// has said that the file is in use.
std::string in_use(const std::string& name) {
    return "that file is " + name + "; let the other program finish with it, then run again";
}

// Out of descriptors (or the system's table full): the limit, not the file.
bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

std::string descriptors_used_up(const std::string& name, int error) {
    return name + " could not be opened for update: " + error_text(error);
}

// Why the program could not open a file the host found and read, from the
// reason the machine kept: the path to the file, its kind and its reading
// are known good, so what is left is writing it. Nothing where the reason
// does not say.
std::optional<std::string> update_refused(const FailureFacts& facts) {
    if (!facts.open_failure || !facts.drive->user_file_regular()) return std::nullopt;
    const zm::OpenFailure& failure = *facts.open_failure;
    const std::string name = facts.drive->user_file.string();
    const int error = failure.host_errno;
    if (failure.in_use) return in_use(name);
    if (error == EROFS) return read_only_file_system(name);
    if (failure.reason == zm::DriveError::read_only) {
        // The machine refuses a file with no write bit before opening it, so
        // it never learns whether the file system would take a write, nor
        // whose the file is: the file the host holds open says both.
        const int fd = facts.drive->user_fd.get();
        struct statvfs fs_stat {};
        if (::fstatvfs(fd, &fs_stat) == 0 && (fs_stat.f_flag & ST_RDONLY))
            return read_only_file_system(name);
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::nullopt;
        return no_write_bit(name, st);
    }
    // The host read the file, so it is the writing that was refused.
    if (error == EACCES) return not_writable(name, error);
    if (out_of_descriptors(error)) return descriptors_used_up(name, error);
    return std::nullopt;
}

// Why the drive found no data file for the run, from where its walk
// stopped (the walk the machine's own open makes; the program was given no
// file to open). Nothing where the stop does not say. A link is looked at
// again: the drive follows one only while it stays on the drive and does
// not say at which step of its target it stopped, but the hint says whether
// the link leads anywhere at all.
std::optional<std::string> not_found_on_drive(const FailureFacts& facts) {
    const RunDrive& drive = *facts.drive;
    if (!facts.open_failure || drive.lone_file || drive.user_file_regular() ||
        drive.drive_error == zm::DriveError::none)
        return std::nullopt;
    const zm::WalkStop& stop = drive.drive_stop;
    if (S_ISLNK(stop.named)) return std::nullopt;
    const zm::DriveError error = drive.drive_error;
    if (stop.name == 0) {  // _DAT
        if (stop.named == 0 && stop.host_errno == ENOENT)
            return no_data_folder(facts, drive.user_file);
        if (stop.named != 0 && !S_ISDIR(stop.named) && error == zm::DriveError::path_not_found)
            return stop.host_path.string() + " is not a folder, so drive C: has no _DAT folder";
        if (S_ISDIR(stop.named) && error == zm::DriveError::host_error && stop.host_errno != 0)
            return data_folder_unreadable(stop.host_path, stop.host_errno);
        return std::nullopt;
    }
    if (stop.name != 1) return std::nullopt;
    // APPMGR.DAT, in a _DAT folder the walk went into.
    const fs::path& file = drive.user_file;
    if (stop.named == 0 && stop.host_errno == ENOENT && error == zm::DriveError::not_found)
        return file.string() + " does not exist; " + where_to_look(facts);
    // A folder that may be listed but not searched.
    if (stop.named == 0 && stop.host_errno == EACCES)
        return data_folder_unreadable(file.parent_path(), stop.host_errno);
    if (S_ISREG(stop.named) && stop.host_path == file && stop.host_errno == EACCES)
        return file.string() + " is not readable: " + std::strerror(stop.host_errno);
    return std::nullopt;
}

// Why the file cannot be opened for update, found by looking at the file
// system: for the uses without a run (the dry run's note, --list), and for
// what the drive's walk does not say (a lone file given with --file, which
// the host opens by its path in one call, and links).
std::string not_opened_on_disk(const FailureFacts& facts) {
    const fs::path& file = facts.drive->user_file;
    const std::string name = file.string();
    if (!facts.drive->lone_file) {
        if (const std::optional<std::string> folder = data_folder_failure(facts)) return *folder;
    }
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0) return missing(facts, file);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return name + (errno == ELOOP ? LINK_LOOP : LEADS_NOWHERE);
    if (facts.drive->drive_error == zm::DriveError::outside)
        return name +
               " is a link that leads outside drive C:; copy the file it points to "
               "onto the drive instead";
    if (S_ISDIR(st.st_mode)) {
        if (facts.drive->lone_file)
            return name +
                   " is a directory, not the data file; for a copy of the whole drive "
                   "C:, give --drive-c " +
                   name;
        return name + " is a directory, not the data file";
    }
    if (!S_ISREG(st.st_mode)) return name + " is a device or FIFO, not a regular file";
    if (::access(file.c_str(), R_OK) != 0)
        return name + " is not readable: " + std::strerror(errno);
    if (::access(file.c_str(), W_OK) != 0 && errno == EROFS) return read_only_file_system(name);
    if ((st.st_mode & 0222) == 0) return no_write_bit(name, st);
    if (::access(file.c_str(), W_OK) != 0) return not_writable(name, errno);
    return name + " could not be opened for update";
}

}  // namespace

std::string open_failure_hint(const FailureFacts& facts) {
    if (std::optional<std::string> refused = update_refused(facts)) return *refused;
    if (std::optional<std::string> stopped = not_found_on_drive(facts)) return *stopped;
    return not_opened_on_disk(facts);
}

std::string why_not_opened(const RunDrive& drive) {
    FailureFacts facts;
    facts.drive = &drive;
    return open_failure_hint(facts);
}

}  // namespace zh
