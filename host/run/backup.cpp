#include "host/run/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "host/run/file_bytes.h"
#include "host/run/host_limits.h"
#include "host/run/signal_block.h"
#include "machine/ascii.h"
#include "machine/host_calls.h"
#include "machine/regular_file.h"
#include "machine/unique_fd.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

constexpr int MAX_NUMBERED = 99;
constexpr int MAX_ATTEMPTS = 3;

std::string upper(std::string_view name) {
    std::string out(name);
    for (char& ch : out) ch = zm::ascii_upper(ch);
    return out;
}

// BAK, then B01 ... B99.
std::vector<std::string> backup_names(const std::string& stem) {
    std::vector<std::string> names = {stem + ".BAK"};
    for (int n = 1; n <= MAX_NUMBERED; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".B%02d", n);
        names.push_back(stem + ext);
    }
    return names;
}

// A backup is a file of its own in the folder: a link to one elsewhere
// holds bytes that may change, or go, with the file it points to. Anything
// but a regular file is never opened, and the open follows no link, so one
// planted meanwhile is never read through.
bool same_bytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    struct stat looked {};
    if (::lstat(file.c_str(), &looked) != 0 || !S_ISREG(looked.st_mode)) return false;
    const zm::RegularFile opened =
        zm::open_regular(AT_FDCWD, file.c_str(), O_RDONLY | O_NOFOLLOW, &looked);
    if (!opened.opened() || static_cast<uint64_t>(opened.info.st_size) != bytes.size())
        return false;
    std::vector<uint8_t> held;
    mode_t mode = 0;
    std::string ignored;
    return read_open_file(opened.fd.get(), file, held, mode, ignored) && held == bytes;
}

// The data file itself under a backup's name (a link, or a file given with
// --file that is called so) holds its bytes only until the run writes it.
bool is_source(const fs::path& candidate, const struct stat& source) {
    struct stat st {};
    return ::stat(candidate.c_str(), &st) == 0 && st.st_dev == source.st_dev &&
           st.st_ino == source.st_ino;
}

// The folder the backup goes in: open, so that a link swapped in for it on
// the host meanwhile is never followed, and the paths that reach it.
struct Folder {
    int fd;
    fs::path shown;  // its name in messages
    fs::path reach;  // a path to the open folder itself, whatever its names become
    fs::path named(const std::string& name) const { return shown / name; }
    fs::path reached(const std::string& name) const { return reach / name; }
};

// Gives the new file the data file's mode. Where the file system keeps no
// permission bits (FAT, exFAT) the change fails and every file shows the
// mount's mode: the backup keeps the one it got, as long as that is no more
// permissive than the data file's. False with errno set.
bool set_mode(int fd, mode_t mode) {
    if (fchmod(fd, mode & 0777) == 0) return true;
    const int saved = errno;
    struct stat st {};
    if ((saved == EPERM || saved == ENOSYS || saved == EOPNOTSUPP) && fstat(fd, &st) == 0 &&
        (st.st_mode & 0777 & ~mode) == 0)
        return true;
    errno = saved;
    return false;
}

// What the copy keeps of the file besides its bytes.
struct Kept {
    mode_t mode;
    struct timespec times[2];  // access, modification
};

// Writes bytes to fd, dated as the file was, and makes them durable; false
// with errno set. written: the file's identity, to know it again later.
bool write_durably(int fd, const std::vector<uint8_t>& bytes, const Kept& kept,
                   struct stat& written) {
    return set_mode(fd, kept.mode) && write_all(fd, bytes) && futimens(fd, kept.times) == 0 &&
           fsync(fd) == 0 && fstat(fd, &written) == 0;
}

// For a file system with neither a no-replace rename nor hard links (FAT
// and exFAT through FUSE): the name is first taken by an empty file created
// exclusively, so no file of that name is ever replaced, and the whole copy
// is then renamed over that file of its own. The caller holds the stop
// signals, so only a crash in that instant can leave the empty file.
bool rename_over_reserved(const std::string& from, const std::string& to) {
    zm::UniqueFd reserved(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!reserved.valid()) return false;  // EEXIST when it is taken
    reserved.reset();
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
}

// The file system makes no second name for a file (no hard links).
bool links_unsupported(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// The copy written to a file in the folder that has no name until it is
// whole and durable, then linked as target (a link never replaces a file).
// A process killed at any point leaves nothing behind. Nothing when the file
// system cannot make such a file or the host has no path to link it by:
// then a named temporary is used.
std::optional<bool> write_unnamed(const Folder& folder, const std::string& target,
                                  const std::vector<uint8_t>& bytes, const Kept& kept,
                                  struct stat& written, bool& taken_meanwhile, std::string& error) {
    zm::UniqueFd fd(::open(folder.reach.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd.valid()) return std::nullopt;
    const std::string unnamed = zm::host_calls::path_of_open_file(fd.get());
    if (unnamed.empty()) return std::nullopt;
    if (!write_durably(fd.get(), bytes, kept, written)) {
        error = "cannot write " + folder.named(target).string() + ": " + error_text(errno);
        return false;
    }
    if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, folder.reached(target).c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
        taken_meanwhile = errno == EEXIST;
        error =
            "cannot name the backup " + folder.named(target).string() + ": " + error_text(errno);
        return false;
    }
    return true;
}

// The same through a temporary name, renamed once the copy is whole.
bool write_named(const Folder& folder, const std::string& stem, const std::string& target,
                 const std::vector<uint8_t>& bytes, const Kept& kept, struct stat& written_as,
                 bool& taken_meanwhile, std::string& error) {
    StopSignalsHeld held;  // the temporary name never outlives this function
    std::string temp = folder.reached("." + stem + ".zebfix-XXXXXX").string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + folder.shown.string() + ": " + error_text(errno);
        return false;
    }
    const bool written = write_durably(fd, bytes, kept, written_as);
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        error = "cannot write " + folder.named(target).string() + ": " +
                error_text(written ? errno : saved);
        return false;
    }
    const std::string named = folder.reached(target).string();
    if (!zm::host_calls::rename_no_replace(temp, named) &&
        !(links_unsupported(errno) && rename_over_reserved(temp, named))) {
        taken_meanwhile = errno == EEXIST;
        error =
            "cannot name the backup " + folder.named(target).string() + ": " + error_text(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// taken_meanwhile: false with target created by someone else in between.
bool write_new_file(const Folder& folder, const std::string& stem, const std::string& target,
                    const std::vector<uint8_t>& bytes, const Kept& kept, struct stat& written_as,
                    bool& taken_meanwhile, std::string& error) {
    std::optional<bool> written =
        write_unnamed(folder, target, bytes, kept, written_as, taken_meanwhile, error);
    if (!written)
        written =
            write_named(folder, stem, target, bytes, kept, written_as, taken_meanwhile, error);
    if (*written) fsync(folder.fd);
    return *written;
}

// Looks through folder's names: an existing backup that holds bytes (set
// in backup, free_name left empty), else the first free name. False with a
// message when the folder cannot be listed or every name is taken.
bool find_name(const Folder& folder, const std::string& stem, const std::vector<uint8_t>& bytes,
               const struct stat& source, Backup& backup, std::string& free_name,
               std::string& error) {
    std::map<std::string, std::string> entries;  // upper-case name -> the name as it is
    std::error_code ec;
    for (fs::directory_iterator it(folder.reach, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        entries.emplace(upper(name), name);
    }
    if (ec) {
        error = "cannot list " + folder.shown.string() + ": " + error_text(ec.value());
        return false;
    }
    free_name.clear();
    for (const std::string& name : backup_names(stem)) {
        auto taken = entries.find(upper(name));
        if (taken == entries.end()) {
            if (free_name.empty()) free_name = name;
        } else if (!is_source(folder.reached(taken->second), source) &&
                   same_bytes(folder.reached(taken->second), bytes)) {
            backup = Backup{};
            backup.path = folder.named(taken->second);
            free_name.clear();
            return true;
        }
    }
    if (free_name.empty()) {
        error = "every backup name from " + stem + ".BAK to " + stem + ".B99 is taken in " +
                folder.shown.string() + "; move the old backups you no longer need elsewhere";
        return false;
    }
    return true;
}

}  // namespace

bool make_backup(int source_fd, const fs::path& file, int folder_fd, const fs::path& folder_name,
                 const std::string& stem, Backup& backup, std::string& error) {
    std::vector<uint8_t> bytes;
    mode_t mode = 0;
    struct stat source {};
    // Its times before it is read, which may set the access time.
    if (fstat(source_fd, &source) != 0) {
        error = "cannot read " + file.string() + ": " + error_text(errno);
        return false;
    }
    if (!read_open_file(source_fd, file, bytes, mode, error)) return false;
    const Kept kept{mode, {source.st_atim, source.st_mtim}};
    const std::string reach = zm::host_calls::path_of_open_file(folder_fd);
    const Folder folder{folder_fd, folder_name, reach.empty() ? folder_name : fs::path(reach)};

    // Another zebfix backing up the same file may take the free name first:
    // then the names are looked at again.
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        std::string free_name;
        if (!find_name(folder, stem, bytes, source, backup, free_name, error)) return false;
        if (free_name.empty()) return true;  // an existing one holds these bytes
        // A folder without a write bit is read-only for every user, root too.
        struct stat st {};
        if (fstat(folder.fd, &st) == 0 && (st.st_mode & 0222) == 0) {
            error = folder.shown.string() + " is read-only";
            return false;
        }
        bool taken_meanwhile = false;
        struct stat made {};
        if (write_new_file(folder, stem, free_name, bytes, kept, made, taken_meanwhile, error)) {
            backup = {folder.named(free_name), true, made.st_dev, made.st_ino, std::move(bytes)};
            return true;
        }
        if (!taken_meanwhile) return false;
    }
    return false;
}

bool remove_backup(const Backup& backup, int folder_fd) {
    if (!backup.made || backup.inode == 0) return false;
    const std::string name = backup.path.filename().string();
    struct stat made {};
    made.st_dev = backup.device;
    made.st_ino = backup.inode;
    const zm::RegularFile opened =
        zm::open_regular(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW, &made);
    if (!opened.opened()) return false;
    const struct stat& st = opened.info;
    std::vector<uint8_t> held;
    mode_t mode = 0;
    std::string ignored;
    if (!read_open_file(opened.fd.get(), backup.path, held, mode, ignored) || held != backup.bytes)
        return false;
    // The name must still lead to that file when it goes.
    struct stat named {};
    if (fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        return false;
    if (unlinkat(folder_fd, name.c_str(), 0) != 0) return false;
    fsync(folder_fd);
    return true;
}

}  // namespace zh
