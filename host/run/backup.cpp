#include "host/run/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "host/run/file_bytes.h"
#include "host/run/host_limits.h"
#include "host/run/signal_block.h"
#include "system/ascii.h"
#include "system/host_calls.h"
#include "system/regular_file.h"
#include "system/unique_fd.h"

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

// BAK, then B01 ... B99. The digits are written in place: a hundred
// formatted names were a tenth of a start's instructions.
std::vector<std::string> backup_names(const std::string& stem) {
    std::vector<std::string> names;
    names.reserve(1 + MAX_NUMBERED);
    names.push_back(stem + ".BAK");
    std::string numbered = stem + ".B00";
    const size_t tens = numbered.size() - 2;
    for (int n = 1; n <= MAX_NUMBERED; ++n) {
        numbered[tens] = static_cast<char>('0' + n / 10);
        numbered[tens + 1] = static_cast<char>('0' + n % 10);
        names.push_back(numbered);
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
// exclusively, so no file that holds that name is ever replaced, and the
// whole copy is then renamed over that file of its own. The stop signals are
// held, so only a crash in that instant can leave the empty file.
bool rename_over_reserved(const std::string& from, const std::string& to) {
    StopSignalsHeld held;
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

// The copy: a file in the folder without a name (gone with its descriptor,
// whatever ends the process), or where the file system cannot make one, a
// new file under a hidden name. Read and write, so that it can be read back.
zm::UniqueFd open_copy(const Folder& folder, const std::string& stem, std::string& hidden,
                       std::string& error) {
    hidden.clear();
    zm::UniqueFd fd(::open(folder.reach.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.valid() && !zm::host_calls::path_of_open_file(fd.get()).empty()) return fd;
    fd.reset();
    std::string temp = folder.reached("." + stem + ".zebfix-XXXXXX").string();
    {
        StopSignalsHeld held;  // the hidden name is known before a signal can end the run
        fd.reset(mkostemp(temp.data(), O_CLOEXEC));
        if (fd.valid()) hidden = fs::path(temp).filename().string();
    }
    if (!fd.valid()) error = "cannot write in " + folder.shown.string() + ": " + error_text(errno);
    return fd;
}

// Whether the copy open at written holds exactly bytes, as the file system
// answers once the host's cached pages of it are dropped; what differs,
// when it does not. Read through an open of its own where the host has one:
// a FUSE driver may answer a read on the handle just written from what that
// handle holds (fusefat reads zeros there).
bool reads_back(int written, const std::vector<uint8_t>& bytes, std::string& difference) {
    const std::string again = zm::host_calls::path_of_open_file(written);
    zm::UniqueFd reopened(again.empty() ? -1 : ::open(again.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = reopened.valid() ? reopened.get() : written;
    zm::host_calls::drop_cached(fd, 0, bytes.size());
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        difference = "it could not be looked at: " + error_text(errno);
        return false;
    }
    std::vector<uint8_t> held(bytes.size() + 1);
    size_t got = 0;
    while (got < held.size()) {
        const ssize_t n = pread(fd, held.data() + got, held.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            difference = "it could not be read: " + error_text(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    const uintmax_t size = std::max<uintmax_t>(static_cast<uintmax_t>(st.st_size), got);
    if (size != bytes.size()) {
        difference = "it holds " + std::to_string(size) + " bytes of the file's " +
                     std::to_string(bytes.size());
        return false;
    }
    const auto first = std::mismatch(bytes.begin(), bytes.end(), held.begin()).first;
    if (first != bytes.end()) {
        difference =
            "its bytes differ from the file's from offset " + std::to_string(first - bytes.begin());
        return false;
    }
    return true;
}

// The folder's names: upper-case name -> the name as it is. False with a
// message when the folder cannot be listed.
bool list_folder(const Folder& folder, std::map<std::string, std::string>& entries,
                 std::string& error) {
    std::error_code ec;
    for (fs::directory_iterator it(folder.reach, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        entries.emplace(upper(name), name);
    }
    if (ec) error = "cannot list " + folder.shown.string() + ": " + error_text(ec.value());
    return !ec;
}

std::string every_name_taken(const Folder& folder, const std::string& stem) {
    return "every backup name from " + stem + ".BAK to " + stem + ".B99 is taken in " +
           folder.shown.string() + "; move the old backups you no longer need elsewhere";
}

// Looks through folder's names: an existing backup that holds bytes (set
// in backup, free_name left empty), else the first free name. False with a
// message when the folder cannot be listed or every name is taken.
bool find_name(const Folder& folder, const std::string& stem, const std::vector<uint8_t>& bytes,
               const struct stat& source, Backup& backup, std::string& free_name,
               std::string& error) {
    std::map<std::string, std::string> entries;
    if (!list_folder(folder, entries, error)) return false;
    free_name.clear();
    for (const std::string& name : backup_names(stem)) {
        auto taken = entries.find(upper(name));
        if (taken == entries.end()) {
            if (free_name.empty()) free_name = name;
        } else if (!is_source(folder.reached(taken->second), source) &&
                   same_bytes(folder.reached(taken->second), bytes)) {
            backup.path = folder.named(taken->second);
            backup.named = true;
            free_name.clear();
            return true;
        }
    }
    if (free_name.empty()) {
        error = every_name_taken(folder, stem);
        return false;
    }
    return true;
}

// The first name of the list that the folder does not hold, in any case;
// empty with a message when the folder cannot be listed or every one is
// taken.
std::string first_free_name(const Folder& folder, const std::string& stem, std::string& error) {
    std::map<std::string, std::string> entries;
    if (!list_folder(folder, entries, error)) return {};
    for (const std::string& name : backup_names(stem))
        if (entries.find(upper(name)) == entries.end()) return name;
    error = every_name_taken(folder, stem);
    return {};
}

}  // namespace

Backup::~Backup() { discard(); }

bool Backup::discard() {
    if (!copy_.valid()) return true;
    bool gone = hidden_.empty();
    if (!gone) {
        // The hidden name must still lead to the copy this run wrote. (A
        // file renamed onto that name between the look and the unlink would
        // go instead: no call removes a name only if it leads to a given
        // file.)
        struct stat mine {
        }, named{};
        StopSignalsHeld held;
        if (fstat(copy_.get(), &mine) == 0 &&
            fstatat(folder_fd_, hidden_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == mine.st_dev && named.st_ino == mine.st_ino &&
            unlinkat(folder_fd_, hidden_.c_str(), 0) == 0) {
            fsync(folder_fd_);
            gone = true;
        }
    }
    copy_.reset();
    return gone;
}

bool Backup::give_name() {
    if (named) return true;
    if (!copy_.valid()) return false;
    const Folder folder{folder_fd_, folder_shown_, folder_reach_};
    // A name taken since the copy was made is left to its file: the next
    // free one is taken.
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const std::string name = first_free_name(folder, stem_, naming_error);
        if (name.empty()) return false;
        const std::string target = folder.reached(name).string();
        bool linked = false;
        if (hidden_.empty()) {
            const std::string unnamed = zm::host_calls::path_of_open_file(copy_.get());
            linked =
                linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
        } else {
            const std::string from = folder.reached(hidden_).string();
            linked = zm::host_calls::rename_no_replace(from, target) ||
                     (links_unsupported(errno) && rename_over_reserved(from, target));
        }
        if (linked) {
            fsync(folder.fd);
            path = folder.named(name);
            named = true;
            naming_error.clear();
            hidden_.clear();
            copy_.reset();
            return true;
        }
        naming_error =
            "cannot name the backup " + folder.named(name).string() + ": " + error_text(errno);
        if (errno != EEXIST) return false;
    }
    return false;
}

BackupResult make_backup(int source_fd, const fs::path& file, int folder_fd,
                         const fs::path& folder_name, const std::string& stem, Backup& backup,
                         std::string& error) {
    std::vector<uint8_t> bytes;
    mode_t mode = 0;
    struct stat source {};
    // Its times before it is read, which may set the access time.
    if (fstat(source_fd, &source) != 0) {
        error = "cannot read " + file.string() + ": " + error_text(errno);
        return BackupResult::failed;
    }
    if (!read_open_file(source_fd, file, bytes, mode, error)) return BackupResult::failed;
    const Kept kept{mode, {source.st_atim, source.st_mtim}};
    const std::string reach = zm::host_calls::path_of_open_file(folder_fd);
    const Folder folder{folder_fd, folder_name, reach.empty() ? folder_name : fs::path(reach)};

    std::string free_name;
    if (!find_name(folder, stem, bytes, source, backup, free_name, error))
        return BackupResult::failed;
    if (free_name.empty()) return BackupResult::ready;  // an existing one holds these bytes
    // A folder without a write bit is read-only for every user, root too.
    struct stat st {};
    if (fstat(folder.fd, &st) == 0 && (st.st_mode & 0222) == 0) {
        error = folder.shown.string() + " is read-only";
        return BackupResult::failed;
    }
    backup.copy_ = open_copy(folder, stem, backup.hidden_, error);
    if (!backup.copy_.valid()) return BackupResult::failed;
    backup.folder_fd_ = folder.fd;
    backup.folder_shown_ = folder.shown;
    backup.folder_reach_ = folder.reach;
    backup.stem_ = stem;
    backup.made = true;
    backup.path = folder.named(free_name);
    // Nothing of a copy that fails is left: one without a name goes with its
    // descriptor, a hidden one is removed while it is still the file written.
    const auto let_go = [&] {
        const std::string hidden = backup.hidden_;
        if (!backup.discard())
            return "its hidden copy " + hidden + " is left in " + folder.shown.string() +
                   ", since that name no longer leads to the file this run wrote";
        return hidden.empty() ? "it was never named, so nothing is left in " + folder.shown.string()
                              : std::string("it was removed");
    };
    struct stat written {};
    if (!write_durably(backup.copy_.get(), bytes, kept, written)) {
        error = "cannot write " + backup.path.string() + ": " + error_text(errno);
        const std::string left = let_go();
        if (left.starts_with("its hidden copy")) error += "; " + left;
        return BackupResult::failed;
    }
    std::string difference;
    if (!reads_back(backup.copy_.get(), bytes, difference)) {
        error = "the copy written for " + backup.path.string() + " did not read back as written (" +
                difference + "); " + let_go();
        return BackupResult::unproven;
    }
    backup.bytes = std::move(bytes);
    return BackupResult::ready;
}

}  // namespace zh
