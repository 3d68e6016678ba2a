// What the host's own words leave unsaid when it could not follow a path:
// "File name too long" for a whole path too long too, and "Too many levels
// of symbolic links" for links that go round.
#pragma once

#include <limits.h>

#include <cerrno>
#include <string>

namespace zh {

// The note after the host's words for a path it could not follow (with a
// space before it), or empty for any other error.
inline std::string path_error_note(int error) {
    if (error == ENAMETOOLONG)
        return " (path too long: the host allows " + std::to_string(PATH_MAX - 1) +
               " bytes in a path and " + std::to_string(NAME_MAX) + " in one name)";
    if (error == ELOOP) return " (a loop of links, or more than 40 links on the way)";
    return {};
}

}  // namespace zh
