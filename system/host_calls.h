// The host calls that only some hosts have: advisory locks, syncing to the
// disk and dropping cached pages, renaming without replacing, reopening an open file and running a
// program from an open descriptor. They live in this one
// file so that a host without them (a browser) replaces it and nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zm::host_calls {

enum class LockResult { locked, busy, failed };

// An exclusive (or shared) advisory lock on the open file, never waiting:
// busy when another open file holds a lock that conflicts.
LockResult try_lock(int fd, bool exclusive);
// Lets go of the lock this open file holds.
void unlock(int fd);

// Whether another open file holds the file locked for update. Only a probe:
// a shared lock taken to find out is let go at once, never waited for.
inline bool locked_for_update(int fd) {
    const LockResult probe = try_lock(fd, false);
    if (probe == LockResult::locked) unlock(fd);
    return probe == LockResult::busy;
}

// Waits until the file's written data is on the disk; false when it failed.
bool sync_data(int fd);
// Drops what the host keeps in memory of the file's pages that hold
// [offset, offset + size), once they are on the disk, so that the next read
// of them asks the file system (a FUSE driver, say) what it really holds.
// Only advice: a host may keep them.
void drop_cached(int fd, long long offset, size_t size);

// Gives the file `from` the name `to` without ever replacing a file that
// holds that name; false with errno set (EEXIST when one does).
bool rename_no_replace(const std::string& from, const std::string& to);

// A path that opens the very file open on fd, whatever becomes of its
// names meanwhile; empty when the host has no such path.
std::string path_of_open_file(int fd);

// Runs the program file open on fd with no arguments but its name and the
// given environment ("NAME=value" strings), and waits for it. Its exit
// status (-1 when it was killed), or nothing when it could not run.
std::optional<int> run_program(int fd, const std::string& name,
                               const std::vector<std::string>& env);

}  // namespace zm::host_calls
