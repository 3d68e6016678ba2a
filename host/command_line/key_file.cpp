#include "host/command_line/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zh {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

bool read_key_file(const std::string& path, std::string& text, std::string& error) {
    const std::string named = "the key file '" + path + "'";
    // Anything but a regular file is refused unopened: opening a device or
    // a FIFO can have effects of its own (a writer waiting on the FIFO goes
    // on). The open is non-blocking and takes no controlling terminal, for
    // one swapped in after this look.
    struct stat looked {};
    if (stat(path.c_str(), &looked) == 0 && !S_ISREG(looked.st_mode)) {
        error = "cannot read " + named + ": it is " + kind_of(looked.st_mode);
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + named + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        error = "cannot read " + named + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "cannot read " + named + ": it is " + kind_of(st.st_mode);
        ok = false;
    } else if (static_cast<uintmax_t>(st.st_size) > KEY_FILE_MAX_BYTES) {
        ok = false;
    }
    // One byte past the cap tells a file that grew while it was read.
    text.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + named + ": " + std::strerror(errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(got) > KEY_FILE_MAX_BYTES) {
            ok = false;
        } else {
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    if (!ok && error.empty())
        error = named + " is larger than " + std::to_string(KEY_FILE_MAX_BYTES >> 20) +
                " MiB, more than any key script needs";
    if (!ok) text.clear();
    return ok;
}

}  // namespace zh
