// The program's files are glibc cookie streams (fopencookie) over host file
// descriptors, so every transfer passes through code that counts it and can
// make it fail. What the program sees depends on how its stdio calls reach
// the cookie:
//
// - Streams are unbuffered. Each fwrite then reaches the cookie as one write,
//   and each fseek or ftell as one seek. glibc would hand each fread to the
//   cookie a byte at a time; FileLayer::read gives it the whole request in
//   one read instead, leaving the stream as those byte reads would
//   (stdio_read.h). The cookie groups reads: one read operation is a run of
//   reads with no seek or write between them (the program seeks before every
//   record; two freads in a row count once). A failed read ends its run, so
//   the next fread is a new operation. Each read fetches what was asked.
// - A flush operation is one hand-over of written bytes to the host file. In
//   an unbuffered stream every write is also its own flush (fflush has
//   nothing left to push), and a failure set for either kind fails the
//   fwrite. A stream opened while a flush failure is set is fully buffered
//   instead, so that fflush can fail: its fwrites only fill the buffer and
//   never fail, and each push of the buffer (by fflush, by fseek after a
//   write, by fclose) is one flush and no write. Either way the patch run's
//   fwrite-then-fflush of record k is flush number k. Reads and seeks of a
//   buffered stream follow the buffer's traffic: glibc reads ahead when it
//   seeks, and seeks back before it pushes.
//
// A failing operation touches nothing on the host and sets errno to EIO:
// - read answers -1: fread returns a short count and ferror is set;
// - write and flush answer 0: fwrite returns a short count, or fflush (fseek,
//   fclose) returns EOF, and the pushed bytes are dropped. 0, not -1: glibc
//   adds a negative write result to its byte count and reports success;
// - seek answers -1: fseek returns -1 and the position stays where it was.
// Sync and place failures come after the bytes reached the host file: a
// failed sync answers 0 as a failed write does, and so does a write whose
// bytes, read back after the sync from where they should be, differ from
// what was written (a failing place puts them at the file's end, as some
// FUSE drivers misplace writes).
#include "machine/file_layer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "machine/stdio_read.h"
#include "system/host_calls.h"
#include "system/regular_file.h"

namespace zm {

namespace {

struct OpenMode {
    int flags;
    // The mode glibc's cookie streams understand: "r", "w" or "a", maybe "+".
    std::string stdio_mode;
};

std::optional<OpenMode> parse_mode(const char* mode) {
    if (!mode) return std::nullopt;
    int access = 0;
    int extra = 0;
    switch (mode[0]) {
        case 'r':
            access = O_RDONLY;
            break;
        case 'w':
            access = O_WRONLY;
            extra = O_CREAT | O_TRUNC;
            break;
        case 'a':
            access = O_WRONLY;
            extra = O_CREAT | O_APPEND;
            break;
        default:
            return std::nullopt;
    }
    bool update = false;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+') {
            update = true;
        } else if (*p == 'x' && mode[0] == 'w') {
            extra |= O_EXCL;
        } else if (*p != 'b' && *p != 't') {
            return std::nullopt;
        }
    }
    if (update) access = O_RDWR;
    return OpenMode{access | extra, std::string(1, mode[0]) + (update ? "+" : "")};
}

off64_t file_size(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Whether the file, once synced, holds exactly `size` bytes of `expected` at
// `position`, read from the file system rather than from the pages the host
// keeps of the write. Records are 115 bytes: one read in the usual case.
bool reads_back(int fd, const char* expected, size_t size, off64_t position) {
    host_calls::drop_cached(fd, position, size);
    char found[512];
    size_t checked = 0;
    while (checked < size) {
        const size_t want = std::min(sizeof found, size - checked);
        const ssize_t got = pread(fd, found, want, position + static_cast<off64_t>(checked));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || std::memcmp(found, expected + checked, static_cast<size_t>(got)) != 0)
            return false;
        checked += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// One open stream. It keeps its own position and uses pread and pwrite, so
// the descriptor's offset never matters.
struct FileCookie {
    FileLayer* layer;
    int fd;
    bool append;
    bool buffered;               // writes wait in the stream's buffer
    bool write_cleared = false;  // the layer's write guard let this stream write
    // Reads written bytes back: fd itself, or for a stream opened for
    // writing only a descriptor of its own on the same file, or -1 when the
    // host cannot read the file at all (its writes are then not checked).
    int check_fd = -1;
    FILE* stream = nullptr;
    off64_t position = 0;
    // Inside a run of reads.
    bool reading = false;

    static ssize_t read(void* self, char* buffer, size_t size);
    static ssize_t write(void* self, const char* buffer, size_t size);
    static int seek(void* self, off64_t* offset, int whence);
    static int close(void* self);
};

ssize_t FileCookie::read(void* self, char* buffer, size_t size) {
    auto* cookie = static_cast<FileCookie*>(self);
    if (!cookie->reading) {
        if (cookie->layer->should_fail(FileOp::read)) {
            errno = EIO;
            return -1;
        }
        cookie->reading = true;
    }
    ssize_t got;
    do {
        got = pread(cookie->fd, buffer, size, cookie->position);
    } while (got < 0 && errno == EINTR);
    if (got > 0) cookie->position += got;
    return got;
}

ssize_t FileCookie::write(void* self, const char* buffer, size_t size) {
    auto* cookie = static_cast<FileCookie*>(self);
    cookie->reading = false;
    FileLayer& layer = *cookie->layer;
    // Both counted, whichever fails.
    const bool write_fails = !cookie->buffered && layer.should_fail(FileOp::write);
    const bool flush_fails = layer.should_fail(FileOp::flush);
    if (write_fails || flush_fails) {
        errno = EIO;
        return 0;
    }
    if (!cookie->write_cleared && layer.before_write_) {
        if (!layer.before_write_(cookie->fd)) {
            errno = EIO;
            return 0;
        }
        cookie->write_cleared = true;
    }
    // A crash test wants the process killed part-way through this write.
    size_t limit = size;
    if (layer.crash_budget_) limit = std::min(size, *layer.crash_budget_);
    // A misplaced write goes to the end of the file.
    off64_t target = cookie->position;
    if (layer.should_fail(FileOp::place)) target = std::max<off64_t>(file_size(cookie->fd), 0);
    size_t done = 0;
    while (done < limit) {
        // With O_APPEND, Linux's pwrite appends whatever the offset.
        const ssize_t put =
            pwrite(cookie->fd, buffer + done, limit - done, target + static_cast<off64_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    if (layer.crash_budget_) {
        *layer.crash_budget_ -= done;
        if (limit < size || *layer.crash_budget_ == 0) raise(SIGKILL);
    }
    // Handed to the host is not yet on the disk: a record the user agreed
    // to must survive a power cut once its flush succeeded.
    if (done > 0) {
        int sync_error = 0;
        if (layer.should_fail(FileOp::sync))
            sync_error = EIO;
        else if (!host_calls::sync_data(cookie->fd))
            sync_error = errno != 0 ? errno : EIO;
        if (sync_error != 0) {
            const off64_t at =
                cookie->append ? file_size(cookie->fd) - static_cast<off64_t>(done) : target;
            layer.writes_not_synced_.push_back({static_cast<long long>(at), done, sync_error});
            errno = EIO;
            return 0;
        }
    }
    // Where the bytes went: an append stream's go to the end, wherever
    // that is now.
    off64_t landed = cookie->position;
    if (cookie->append) {
        const off64_t end = file_size(cookie->fd);
        if (end < 0) {
            errno = EIO;
            return 0;
        }
        landed = end - static_cast<off64_t>(done);
    }
    // Some file systems (FUSE drivers above all) report a positioned write
    // done and put its bytes elsewhere. Only bytes read back from their
    // place count as written.
    if (done > 0 && cookie->check_fd >= 0 && !reads_back(cookie->check_fd, buffer, done, landed)) {
        ++layer.writes_not_read_back_;
        errno = EIO;
        return 0;
    }
    cookie->position = landed + static_cast<off64_t>(done);
    return static_cast<ssize_t>(done);
}

int FileCookie::seek(void* self, off64_t* offset, int whence) {
    auto* cookie = static_cast<FileCookie*>(self);
    cookie->reading = false;
    if (cookie->layer->should_fail(FileOp::seek)) {
        errno = EIO;
        return -1;
    }
    off64_t base = 0;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = cookie->position;
            break;
        case SEEK_END:
            base = file_size(cookie->fd);
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    if (base < 0) return -1;
    if (*offset < -base) {
        errno = EINVAL;
        return -1;
    }
    if (*offset > std::numeric_limits<off64_t>::max() - base) {
        errno = EOVERFLOW;
        return -1;
    }
    cookie->position = base + *offset;
    *offset = cookie->position;
    return 0;
}

int FileCookie::close(void* self) {
    auto* cookie = static_cast<FileCookie*>(self);
    auto& open = cookie->layer->open_;
    open.erase(std::remove_if(open.begin(), open.end(),
                              [&](const auto& s) { return s.stream == cookie->stream; }),
               open.end());
    if (cookie->check_fd != cookie->fd && cookie->check_fd >= 0) ::close(cookie->check_fd);
    const int result = ::close(cookie->fd);
    delete cookie;
    return result;
}

FileLayer::~FileLayer() { close_all(); }

std::optional<int> FileLayer::mode_flags(const char* mode) {
    const std::optional<OpenMode> parsed = parse_mode(mode);
    if (!parsed) return std::nullopt;
    return parsed->flags;
}

FILE* FileLayer::open(const std::filesystem::path& path, const char* mode) {
    const std::optional<OpenMode> parsed = parse_mode(mode);
    if (!parsed) return nullptr;
    RegularFile file = open_regular(AT_FDCWD, path.c_str(), parsed->flags);
    if (!file.opened()) return nullptr;
    return attach(std::move(file.fd), mode);
}

FILE* FileLayer::attach(UniqueFd fd, const char* mode) {
    const std::optional<OpenMode> parsed = parse_mode(mode);
    if (!parsed || !fd.valid()) return nullptr;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;

    const bool append = (parsed->flags & O_APPEND) != 0;
    const bool buffered = record(FileOp::flush).faults.active();
    UniqueFd reader;
    if ((parsed->flags & O_ACCMODE) == O_WRONLY) {
        const std::string same_file = host_calls::path_of_open_file(fd.get());
        if (!same_file.empty())
            reader.reset(::open(same_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    }
    auto* cookie = new FileCookie{this, fd.get(), append, buffered};
    cookie->check_fd = (parsed->flags & O_ACCMODE) == O_WRONLY ? reader.get() : fd.get();
    if (append) cookie->position = st.st_size;
    const cookie_io_functions_t io = {FileCookie::read, FileCookie::write, FileCookie::seek,
                                      FileCookie::close};
    FILE* stream = fopencookie(cookie, parsed->stdio_mode.c_str(), io);
    if (!stream) {
        delete cookie;
        return nullptr;
    }
    fd.release();  // the cookie closes them now
    reader.release();
    if (!buffered) std::setvbuf(stream, nullptr, _IONBF, 0);
    cookie->stream = stream;
    open_.push_back({stream, cookie});
    return stream;
}

void FileLayer::close_all() {
    // Each close takes its stream out of open_; work on a copy.
    std::vector<OpenStream> streams;
    streams.swap(open_);
    for (auto it = streams.rbegin(); it != streams.rend(); ++it) std::fclose(it->stream);
}

size_t FileLayer::read(void* buffer, size_t size, size_t count, FILE* stream) {
    for (const OpenStream& open : open_) {
        if (open.stream != stream) continue;
        size_t bytes = 0;
        if (open.cookie->buffered || __builtin_mul_overflow(size, count, &bytes)) break;
        const std::optional<size_t> got = read_unbuffered(stream, static_cast<char*>(buffer), bytes,
                                                          FileCookie::read, open.cookie);
        if (!got) break;
        return *got == bytes ? count : *got / size;
    }
    return std::fread(buffer, size, count, stream);
}

void FileLayer::fail_at(FileOp op, size_t n, bool persistent) {
    record(op).faults = {n, persistent};
}

size_t FileLayer::count(FileOp op) const { return record(op).count; }

bool FileLayer::should_fail(FileOp op) {
    OpRecord& r = record(op);
    return r.faults.fails(++r.count);
}

}  // namespace zm
