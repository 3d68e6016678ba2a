#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace zh {

// The absolute spelling of a host path, or the path as given when there is
// none: a relative path has none once the working directory has been
// removed, and the file calls that follow then report that plainly.
inline std::filesystem::path absolute_or_given(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

// What a host file is, by its mode, for messages: "a directory", "a FIFO",
// "a character device" ...
inline const char* file_kind(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

}  // namespace zh
