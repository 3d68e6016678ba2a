#include "host/run/reached_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "host/run/host_path.h"
#include "system/unique_fd.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

// The same file: device and inode.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the absolute path names the file of status st now.
bool names(const fs::path& path, const struct stat& st) {
    struct stat now {};
    return path.is_absolute() && ::lstat(path.c_str(), &now) == 0 && same_file(now, st);
}

// The host's name for the file open on fd (the kernel's, through /proc);
// empty when the host gives none. For a file removed while open, it is the
// old name with " (deleted)" after it, which names no file or another.
fs::path host_name_of(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string name(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), name.data(), name.size());
    if (length <= 0 || static_cast<size_t>(length) >= name.size()) return {};
    name.resize(static_cast<size_t>(length));
    return name;
}

// Whether an absolute path goes through /proc, whose links (a process's
// working directory, its open files) only the kernel can follow.
bool through_proc(const fs::path& absolute) {
    const fs::path normal = absolute.lexically_normal();
    auto element = normal.begin();
    return element != normal.end() && *element == "/" && ++element != normal.end() &&
           *element == "proc";
}

}  // namespace

bool has_parent_step(const fs::path& path) {
    for (const fs::path& element : path)
        if (element == "..") return true;
    return false;
}

std::optional<fs::path> name_of_open_file(int fd, const struct stat& st, const fs::path& guess) {
    const fs::path host_name = host_name_of(fd);
    if (names(host_name, st)) return host_name;
    if (names(guess, st)) return guess;
    return std::nullopt;
}

fs::path folder_spelling(const fs::path& given) {
    const fs::path absolute = absolute_or_given(given);
    if (!has_parent_step(absolute) && !through_proc(absolute)) return absolute.lexically_normal();
    const zm::UniqueFd folder(::open(absolute.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0) return absolute;
    std::error_code ec;
    const fs::path canonical = fs::canonical(absolute, ec);
    const std::optional<fs::path> name =
        name_of_open_file(folder.get(), st, ec ? fs::path() : canonical);
    return name ? *name : absolute;
}

}  // namespace zh
