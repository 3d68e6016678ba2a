// Preloaded into zebfix by the backup tests (LD_PRELOAD) to play a disk or
// file system that lets the backup down. ZEBFIX_BACKUP_FAULT chooses one or
// more, separated by commas:
//   garble   a write to the backup's copy puts one byte wrong, reports success
//   short    a write to the backup's copy leaves out its last 100 bytes,
//            reports success
//   nolinks  the file system has no file without a name, no hard links and
//            no rename that never replaces (as FAT and exFAT through FUSE)
// The backup's copy is a regular file without a name, or one under the
// hidden name it waits under where links are missing.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool faulty(const char* fault) {
    const char* chosen = std::getenv("ZEBFIX_BACKUP_FAULT");
    if (!chosen) return false;
    const std::string list = "," + std::string(chosen) + ",";
    return list.find("," + std::string(fault) + ",") != std::string::npos;
}

bool is_backup_copy(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_nlink == 0) return true;
    char link[64], name[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, name, sizeof name - 1);
    if (length <= 0) return false;
    name[length] = '\0';
    return std::strstr(name, ".zebfix-") != nullptr;
}

int open_flags_refused(int flags) {
    if (faulty("nolinks") && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return 0;
}

// The mode an open passes after its flags: only one that may create a file has it.
mode_t mode_argument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(args, int))
               : 0;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size) {
    const bool garble = faulty("garble"), cut = faulty("short");
    if ((garble || cut) && size > 0 && is_backup_copy(fd)) {
        if (cut) {
            const size_t kept = size > 100 ? size - 100 : 0;
            const long put = kept ? syscall(SYS_write, fd, buffer, kept) : 0;
            return put < 0 ? put : static_cast<ssize_t>(size);
        }
        std::vector<unsigned char> wrong(static_cast<const unsigned char*>(buffer),
                                         static_cast<const unsigned char*>(buffer) + size);
        wrong[size / 2] ^= 0x10;
        return syscall(SYS_write, fd, wrong.data(), size);
    }
    return syscall(SYS_write, fd, buffer, size);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (open_flags_refused(flags) < 0) return -1;
    return static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (open_flags_refused(flags) < 0) return -1;
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

int link(const char* from, const char* to) {
    if (faulty("nolinks")) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    if (faulty("nolinks")) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (faulty("nolinks") && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

}  // extern "C"
