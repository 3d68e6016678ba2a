// The copy of the data file made before a run that may write it: STEM.BAK
// beside it, or the first free of STEM.B01 ... STEM.B99 when that name holds
// other bytes. Names are compared as DOS compares them (blind to case), so
// the folder can go back to the palmtop as it is. An existing backup is never
// overwritten, and none is made when one already holds the same bytes.
//
// A backup is only ever added. The copy is written before the program
// starts, synced and read back, and kept open without a name; it gets its
// name only when the program first writes to the data file, so a run that
// writes nothing leaves the folder as it found it and never removes a file.
// Where the file system has no file without a name (FAT, exFAT through
// FUSE), the copy waits under a hidden name instead, and a run that writes
// nothing removes that file of its own once it is found to be the very file
// it wrote.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "system/unique_fd.h"

namespace zh {

enum class BackupResult {
    ready,     // an existing backup holds the bytes, or a proven copy waits for its name
    failed,    // no copy could be written (no space, every name taken, a read-only folder)
    unproven,  // the copy written did not read back as the file's bytes
};

class Backup;
BackupResult make_backup(int source_fd, const std::filesystem::path& file, int folder_fd,
                         const std::filesystem::path& folder_name, const std::string& stem,
                         Backup& backup, std::string& error);

class Backup {
public:
    Backup() = default;
    ~Backup();
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // Where the file's bytes are kept: an existing backup that held them, or
    // the name this run's copy got (before that, the one it is to get).
    std::filesystem::path path;
    bool made = false;           // false: an existing backup already held the bytes
    bool named = false;          // the backup has its name: an existing one always has
    std::vector<uint8_t> bytes;  // the data file's bytes, as copied
    // Why the copy could not be given its name, when it could not.
    std::string naming_error;

    // Gives this run's copy its name: the first free backup name at this
    // moment (one taken meanwhile is never replaced). True at once when it
    // has one. False with naming_error set when none can be given.
    bool give_name();

    // The copy, when this run made one and has not named it. Kept open
    // until it is named or the backup goes.
    int copy_fd() const { return copy_.get(); }

private:
    friend BackupResult make_backup(int, const std::filesystem::path&, int,
                                    const std::filesystem::path&, const std::string&, Backup&,
                                    std::string&);
    // Lets go of an unnamed copy: one without a name goes with its
    // descriptor; a hidden one is removed only while its name still leads
    // to the file this run wrote. Whether nothing of it is left.
    bool discard();

    zm::UniqueFd copy_;
    std::string hidden_;  // the copy's hidden name in the folder; empty: it has none
    int folder_fd_ = -1;  // the folder, held open by the caller for the run
    std::filesystem::path folder_shown_, folder_reach_;
    std::string stem_;
};

// Copies the file open at source_fd (known as file) for the folder open at
// folder_fd (known as folder_name), to be named stem plus a backup
// extension: written, synced, its cached pages dropped and read back whole
// before it counts. Every name is reached through the open folder and no
// link at a backup's name is followed, so nothing is written elsewhere,
// whatever is renamed on the host meanwhile. Not ready: a message, and
// nothing is left in the folder (said in the message when it is). The copy
// keeps the file's permission bits and its access and modification times,
// as `cp -p` would.
BackupResult make_backup(int source_fd, const std::filesystem::path& file, int folder_fd,
                         const std::filesystem::path& folder_name, const std::string& stem,
                         Backup& backup, std::string& error);

}  // namespace zh
