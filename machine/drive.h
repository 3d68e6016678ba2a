// DOS drive C: mapped to a host directory. Paths resolve element by element,
// names matching case-insensitively; nothing resolves outside the directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zm {

class Drive {
public:
    explicit Drive(std::filesystem::path root);

    // The host path of an existing file or directory, or nothing when the
    // path is not on drive C:, does not exist, or would leave the root.
    std::optional<std::filesystem::path> resolve(std::string_view dos_path) const;

private:
    std::filesystem::path root_;
};

}  // namespace zm
