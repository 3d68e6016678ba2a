#include "machine/drive.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "machine/ascii.h"

namespace fs = std::filesystem;

namespace zm {

namespace {

bool is_separator(char ch) { return ch == '\\' || ch == '/'; }

// The entry of dir that a DOS name means, DOS names being blind to case: the
// entry spelled exactly so, or else the first (in byte order) of those that
// differ from it in case only.
std::optional<std::string> find_entry(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    std::optional<std::string> folded;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry == name) return entry;
        if (equal_ignoring_case(entry, name) && (!folded || entry < *folded)) {
            folded = std::move(entry);
        }
    }
    return folded;
}

bool is_within(const fs::path& path, const fs::path& root) {
    auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
}

}  // namespace

Drive::Drive(fs::path root) : root_(std::move(root)) {}

std::optional<fs::path> Drive::resolve(std::string_view dos_path) const {
    if (dos_path.empty()) return std::nullopt;
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        if (dos_path[0] != 'C' && dos_path[0] != 'c') return std::nullopt;
        dos_path.remove_prefix(2);
    }

    // There is one current directory, the root, so a relative path and a
    // drive-relative "C:NAME" start there too.
    fs::path host = root_;
    size_t start = 0;
    while (start <= dos_path.size()) {
        size_t end = start;
        while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
        const std::string_view element = dos_path.substr(start, end - start);
        start = end + 1;

        if (element.empty() || element == ".") continue;
        if (element == "..") return std::nullopt;
        // A drive letter anywhere else is no name DOS would accept.
        if (element.find(':') != std::string_view::npos) return std::nullopt;
        std::optional<std::string> entry = find_entry(host, element);
        if (!entry) return std::nullopt;
        host /= *entry;
    }

    // Symbolic links may point anywhere; what they lead to must stay inside.
    std::error_code ec;
    const fs::path real_root = fs::canonical(root_, ec);
    if (ec) return std::nullopt;
    const fs::path real_path = fs::canonical(host, ec);
    if (ec || !is_within(real_path, real_root)) return std::nullopt;
    return host;
}

}  // namespace zm
