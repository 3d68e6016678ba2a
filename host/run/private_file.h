// A temporary file that exists under no name: made in TMPDIR without one
// (or unlinked at once where the file system cannot), reached through
// /proc/self/fd while it is open. Whichever way the
// process ends, signals and SIGKILL included, nothing is left behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zh {

class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Makes the file with these bytes and permission bits, the owner's read
    // and write added (a copy of a read-only file is still patched); false
    // with a message when it cannot.
    bool create(const std::vector<uint8_t>& bytes, mode_t mode, std::string& error);
    // A host path that opens the file while it lives; empty before create.
    const std::filesystem::path& path() const { return path_; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace zh
