// What the host knows of its own files, in one place: a path's absolute
// spelling, a folder opened, a file's kind in words, the file-size limit.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "system/unique_fd.h"

namespace zh {

// The absolute spelling of a host path, or the path as given when there is
// none: a relative path has none once the working directory has been
// removed, and the file calls that follow then report that plainly.
inline std::filesystem::path absolute_or_given(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

// How a device is named: by its kind ("a character device"), or as just
// "a device" where the kind does not matter (a file that was to be written).
enum class DeviceWords { exact, plain };

// What a host file is, by its mode, for messages: "a directory", "a FIFO",
// "a character device" ...
inline const char* file_kind(mode_t mode, DeviceWords devices = DeviceWords::exact) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if ((S_ISCHR(mode) || S_ISBLK(mode)) && devices == DeviceWords::plain) return "a device";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "a special file";
}

// A folder opened for reading its names and opening files in it: never
// waiting (a folder cannot block, but the open is asked not to), closed on
// exec. Invalid with errno set when it cannot be opened.
inline zm::UniqueFd open_folder(const std::filesystem::path& folder) {
    return zm::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
}

// The file-size limit (ulimit -f) when a file of `size` bytes is past it:
// no write to such a file can succeed, and no copy of it can be made.
inline std::optional<rlim_t> size_limit_below(off_t size) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        static_cast<rlim_t>(size) <= limit.rlim_cur)
        return std::nullopt;
    return limit.rlim_cur;
}

}  // namespace zh
