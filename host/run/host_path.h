#pragma once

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

}  // namespace zh
