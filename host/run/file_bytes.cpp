/*
 * Reads a whole regular file into memory and writes a whole buffer out, carrying on after short
 * transfers and interrupted calls. Reading uses explicit offsets and leaves the descriptor's
 * position alone, while writing starts at that position and moves it.
 */
#include "host/run/file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/run/host_limits.h"

namespace zh {

bool read_open_file(int fd, const std::filesystem::path& file, std::vector<uint8_t>& bytes,
                    mode_t& mode, std::string& error) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = file.string() + " is not a regular file";
        return false;
    }
    mode = st.st_mode & 07777;
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        // Keeps room in the buffer, so a result of 0 can only mean the end of the file. A file of
        // 5000 bytes fills the buffer, which grows to 9096; the next read gives 0 and the size
        // returns to 5000.
        if (done == bytes.size()) bytes.resize(done + 4096);  // it may have grown
        const ssize_t got =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + file.string() + ": " + error_text(errno);
            return false;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return true;
}

// On failure, part of the bytes may already be written.
bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace zh
