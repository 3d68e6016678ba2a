// The copy of the data file made before a run that may write it: STEM.BAK
// beside it, or the first free of STEM.B01 ... STEM.B99 when that name holds
// other bytes. Names are compared as DOS compares them (blind to case), so
// the folder can go back to the palmtop as it is. An existing backup is never
// overwritten, and none is made when one already holds the same bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zh {

struct Backup {
    std::filesystem::path path;  // the backup that holds the file's bytes
    bool made = false;           // false: an existing one already held them
    // What this run wrote, when made: the file it linked and its bytes.
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<uint8_t> bytes;
};

// Copies the file open at source_fd (known as file) into the folder open at
// folder_fd (known as folder_name) as stem plus a backup extension: written
// to a file without a name, synced and only then named, so a backup is
// never half written. Every name is reached through the open folder and no
// link at a backup's name is followed, so nothing is written elsewhere,
// whatever is renamed on the host meanwhile. False with a message when no
// backup can be made (no space, every name taken, a read-only folder); then
// nothing is left behind. The backup keeps the file's permission bits and
// its access and modification times, as `cp -p` would.
bool make_backup(int source_fd, const std::filesystem::path& file, int folder_fd,
                 const std::filesystem::path& folder_name, const std::string& stem, Backup& backup,
                 std::string& error);

// Removes a backup this run made (made, and found in the folder open at
// folder_fd as the very file it wrote, holding the bytes it wrote); false,
// and nothing removed, when it is anything else now or cannot be removed.
bool remove_backup(const Backup& backup, int folder_fd);

}  // namespace zh
