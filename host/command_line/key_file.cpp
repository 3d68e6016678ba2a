#include "host/command_line/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/path_error.h"
#include "system/regular_file.h"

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
    const zm::RegularFile file = zm::open_regular(AT_FDCWD, path.c_str(), O_RDONLY);
    if (file.status == zm::OpenStatus::not_regular) {
        error = "cannot read " + named + ": it is " + kind_of(file.info.st_mode);
        return false;
    }
    if (!file.opened()) {
        error =
            "cannot read " + named + ": " + std::strerror(file.error) + path_error_note(file.error);
        return false;
    }
    const int fd = file.fd.get();
    bool ok = static_cast<uintmax_t>(file.info.st_size) <= KEY_FILE_MAX_BYTES;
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
    if (!ok && error.empty())
        error = named + " is larger than " + std::to_string(KEY_FILE_MAX_BYTES >> 20) +
                " MiB, more than any key script needs";
    if (!ok) text.clear();
    return ok;
}

}  // namespace zh
