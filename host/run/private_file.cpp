#include "host/run/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/run/file_bytes.h"
#include "host/run/host_limits.h"
#include "host/run/signal_block.h"

namespace zh {

PrivateFile::~PrivateFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool PrivateFile::create(const std::vector<uint8_t>& bytes, mode_t mode, std::string& error) {
    const char* base = std::getenv("TMPDIR");
    const std::string dir = base && *base ? base : "/tmp";
    std::string pattern = dir + "/zebfix-XXXXXX";
    // A file that never has a name, where the file system can make one;
    // else a named one unlinked at once.
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        StopSignalsHeld held;  // the name is gone before any signal can end the process
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            // The directory, not the name tried in it: TMPDIR is what to fix.
            error = "cannot make a temporary file in " + dir + ": " + error_text(errno);
            return false;
        }
        ::unlink(pattern.c_str());
    }
    if (!write_all(fd_, bytes) || fchmod(fd_, (mode & 0777) | S_IRUSR | S_IWUSR) != 0) {
        error = "cannot write a temporary file in " + dir + ": " + error_text(errno);
        return false;
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return true;
}

}  // namespace zh
