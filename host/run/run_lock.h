// One zebfix run per data file: a run that may write the file holds an
// exclusive flock on it from before its backup until after its summary.
// flock belongs to the inode, so the lock holds whatever path reached the
// file (--drive-c, --file, a symbolic or a hard link), and it keeps out
// every other tool that takes flock. Who holds a lock is read from
// /proc/locks, the one place Linux says it for flock.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace zh {

// The process holding a flock on the file open at fd, as /proc/locks names
// it; nothing where the host does not say (no /proc, another namespace).
std::optional<pid_t> flock_holder(int fd);

// Who holds the file open at fd locked, for a message: "another zebfix run
// holds it (process 1234)", or "another program holds a lock on it" with the
// process where known. A zebfix run is told by its executable or its name.
std::string lock_holder_text(int fd);

enum class RunLock { held, busy, unavailable };

// Takes the run's exclusive lock on the file open at fd, never waiting.
// unavailable: the host cannot lock that file at all.
RunLock lock_for_the_run(int fd);

}  // namespace zh
