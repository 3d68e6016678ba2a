// Host paths as the kernel reads them. A path is resolved by the kernel's
// own open, links and ".." alike (".." after a linked folder is the link
// target's parent, not the folder the text names before it), and the file
// reached is named by its descriptor: the host's name for that very file,
// checked to be it, never a link's text read again.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace zh {

// Whether a path has a ".." element, which only the kernel can read right
// when a link comes before it.
bool has_parent_step(const std::filesystem::path& path);

// The name under which a folder holds the file open on fd (status st):
// the host's own name for the open file when it has one and it still names
// that file, else `guess` when that does. Nothing when no folder holds the
// file under either (it was removed while open, or renamed meanwhile).
std::optional<std::filesystem::path> name_of_open_file(int fd, const struct stat& st,
                                                       const std::filesystem::path& guess);

// The absolute spelling of a folder given by the owner, for the drive and
// its messages: the spelling as given (made absolute, "." and doubled
// separators dropped) when it has no ".." and does not go through /proc,
// else the kernel's name for the folder it reaches (/proc/self/cwd means
// nothing once the run is over). The spelling as given when the folder
// cannot be reached.
std::filesystem::path folder_spelling(const std::filesystem::path& given);

}  // namespace zh
