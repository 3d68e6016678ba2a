/*
 * Turns a finished run's exit status and its recorded facts into one line that says what went
 * wrong on the host and what to do next. failure_hint picks a builder by status, and the read and
 * write builders look at the host again at that moment, so their figures describe the file and
 * disk after the failure, not during it. Those builders follow facts.drive without a check, so it
 * must be set for a read or write status. The line is wrapped by message_line, and a status
 * without a case gives an empty string.
 */
#include "host/run/failure_hint.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "gfx/exit_codes.h"
#include "host/command_line/program_name.h"
#include "host/printable.h"
#include "host/records/appmgr_file.h"
#include "host/run/host_limits.h"
#include "host/run/host_path.h"
#include "host/run/open_failure_hint.h"
#include "machine/drive.h"
#include "machine/machine.h"
#include "shell/patch.h"
#include "system/unique_fd.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

// Completes a sentence ending in "use ", so it starts with an option and has no full stop.
const char* const ANSWER_OPTIONS =
    "--yes to take every box's first button, or --display window, --display text or --display "
    "braille to answer on screen";

// Opens the file again and judges its shape, since the status alone cannot tell a bad disk from a
// bad file. A file that cannot be opened or measured gets the bare message, one with no shortfall
// points to the disk, and one with a shortfall is to be copied again.
std::string read_failed(const FailureFacts& facts) {
    const fs::path& shown = facts.drive->user_file;
    const zm::UniqueFd file = facts.drive->open_patched();
    uintmax_t size = 0;
    std::optional<int16_t> record_count;
    if (!file.valid() || !appmgr_shape(file.get(), size, record_count))
        return "reading " + shown.string() + " failed";
    const std::string problem = shortfall(size, record_count);
    if (problem.empty()) return "reading " + shown.string() + " failed; check the disk it is on";
    // A record count means enough was there to yield one, so the file counts as cut short; without
    // it the file is called no whole APPMGR.DAT.
    return shown.string() + " " + problem +
           (record_count ? ": it was cut short" : ": it is no whole APPMGR.DAT") +
           "; copy it off the palmtop again";
}

// The bytes of a record write reached the host but its sync to the disk
// failed: the file may show the record changed while the disk does not
// hold it, so free space is not the question.
std::string not_synced(const FailureFacts& facts) {
    std::string text = "writing " + facts.drive->user_file.string() +
                       " failed: the host took the record's bytes, but could not sync them to "
                       "the disk (" +
                       std::string(std::strerror(facts.sync_error)) +
                       "), so the record may not have reached the disk";
    // With neither a backup path nor --no-backup, nothing is said of a backup, so the user is not
    // sent to look for one.
    if (!facts.backup.empty())
        text += "; the backup " + facts.backup.string() + " holds the file as it was";
    else if (facts.no_backup)
        text += "; no backup was made (--no-backup)";
    return text + "; check the disk, then run again";
}

// The causes are tried from the most certain to the least: a recorded sync error, then a file-size
// limit below the file's size, then free space, which is only reported as a figure.
std::string write_failed(const FailureFacts& facts) {
    if (facts.sync_error != 0) return not_synced(facts);
    const fs::path& file = facts.drive->user_file;
    std::string text = "writing " + file.string() + " failed";
    const char* const written = "; the records listed as made closeable were written";
    // A file-size limit below the file's end fails its writes, whatever
    // space the disk has.
    struct stat st {};
    // A failed stat gives no size to compare, so the limit is passed over and the free-space text
    // is used. With a limit of 1024 bytes and a file of 4096, the message names both numbers and
    // leaves disk space out.
    if (::stat(file.c_str(), &st) == 0)
        if (const std::optional<rlim_t> limit = size_limit_below(st.st_size))
            return text + ": the file-size limit (ulimit -f) of " + std::to_string(*limit) +
                   " bytes is below its " + std::to_string(st.st_size) + " bytes" + written +
                   "; raise the limit (ulimit -f unlimited), then run again";
    struct statvfs fs_stat {};
    if (::statvfs(file.parent_path().c_str(), &fs_stat) == 0) {
        // f_bavail counts blocks open to unprivileged users, in units of f_frsize; the cast comes
        // first so that the product is computed in the wide type. For example, 1000 blocks of 4096
        // bytes give 4096000.
        const unsigned long long free_bytes =
            static_cast<unsigned long long>(fs_stat.f_bavail) * fs_stat.f_frsize;
        text += " (" + std::to_string(free_bytes) + " bytes free there)";
    }
    return text + written + "; free some space or check the disk, then run again";
}

// The bytes of a record write did not read back from their place: some FUSE
// drivers (Debian's fusefat 1.0) put a write that follows a read of the same
// open file elsewhere in the file and report it done.
std::string not_read_back(const FailureFacts& facts) {
    const fs::path& file = facts.drive->user_file;
    const std::string system = file_system_name(file);
    // Only picks the driver named in the advice: a name such as "exfat, through FUSE" gives exfat,
    // and anything else, an unknown file system included, gives vfat.
    const bool exfat = system.find("exfat") != std::string::npos;
    std::string text = "the bytes written to " + file.string() +
                       " did not read back as written: its file system" +
                       (system.empty() ? std::string() : " (" + system + ")") +
                       " may put writes in the wrong place, so the file may hold them elsewhere";
    if (!facts.backup.empty())
        text += "; the backup " + facts.backup.string() + " holds the file as it was";
    else if (facts.no_backup)
        text += "; no backup was made (--no-backup)";
    return text +
           "; patch a copy on a local disk with --file PATH, or mount the medium with the "
           "kernel's " +
           (exfat ? "exfat" : "vfat") + " driver";
}

std::string keys_missing(const FailureFacts& facts) {
    if (facts.script_keys == 0)
        return std::string(
                   "there are no keys to answer the boxes: give them with --keys, or "
                   "use ") +
               ANSWER_OPTIONS;
    // Noun and verb are chosen together to fit the shared ending: 1 gives "the one key given was
    // used up", 3 gives "the 3 keys given were used up".
    const std::string given = facts.script_keys == 1
                                  ? std::string("the one key given was")
                                  : "the " + std::to_string(facts.script_keys) + " keys given were";
    return given + " used up before the program ended: add more with --keys, or use " +
           ANSWER_OPTIONS;
}

}  // namespace

std::string failure_hint(const FailureFacts& facts) {
    std::string text;
    switch (facts.status) {
        case EXIT_OPEN_FAILED:
            text = open_failure_hint(facts);
            break;
        case EXIT_READ_ERROR:
            text = read_failed(facts);
            break;
        case EXIT_WRITE_ERROR:
            // A failed read-back is tested first, so it decides the message even when a sync error
            // is recorded too.
            text = facts.write_not_read_back ? not_read_back(facts) : write_failed(facts);
            break;
        case zm::EXIT_KEYS_EXHAUSTED:
            text = keys_missing(facts);
            break;
        default:
            return {};
    }
    return message_line(program_name(), text);
}

// Matches the file's device number against the mount table, and asks statfs only when that yields
// no type.
std::string file_system_name(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    // The mount that holds the file, by its device; a later line mounted
    // over an earlier one.
    const std::string device =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // Read with stdio: iostreams would add 125 KB to the browser page,
    // which links this file too.
    std::string type;
    if (std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re")) {
        char* buffer = nullptr;
        size_t capacity = 0;
        // getline reuses and grows one buffer across the lines, so it is freed once, after the
        // loop.
        while (getline(&buffer, &capacity, mounts) > 0) {
            // "id parent major:minor root point options ... - type source ..."
            const std::string_view line(buffer);
            // The device is the third field. In "36 35 8:1 / /mnt ..." the spaces found are at 2,
            // 5 and 9, so the three characters from 6, "8:1", are compared.
            const size_t first = line.find(' ');
            const size_t second = first == line.npos ? line.npos : line.find(' ', first + 1);
            if (second == line.npos) continue;
            const size_t end = line.find(' ', second + 1);
            if (line.substr(second + 1, end == line.npos ? line.npos : end - second - 1) != device)
                continue;
            // The number of optional fields before the separator varies, so it is searched for,
            // not counted to. Spaces inside mount paths are escaped in this table and cannot
            // imitate it.
            const size_t dash = line.find(" - ");
            if (dash == line.npos) continue;
            const std::string_view rest = line.substr(dash + 3);
            type = std::string(rest.substr(0, rest.find_first_of(" \n")));
        }
        std::free(buffer);
        std::fclose(mounts);
    }
    // "fuse.fusefat" becomes "fusefat, through FUSE"; the bare types name no driver, so they get a
    // general wording.
    if (type.rfind("fuse.", 0) == 0) return type.substr(5) + ", through FUSE";
    if (type == "fuseblk" || type == "fuse") return "a FUSE file system, " + type;
    if (!type.empty()) return type;
    // Reached when the table could not be read or listed no such device; statfs can then still
    // tell FUSE from the rest, but not which driver.
    constexpr unsigned long FUSE_MAGIC = 0x65735546;
    struct statfs fs_stat {};
    if (::statfs(file.c_str(), &fs_stat) == 0 &&
        static_cast<unsigned long>(fs_stat.f_type) == FUSE_MAGIC)
        return "a FUSE file system";
    return {};
}
}  // namespace zh
