#include "machine/drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "machine/ascii.h"

namespace fs = std::filesystem;

namespace zm {

namespace {

// As many links as Linux follows in one path.
constexpr int MAX_LINKS = 40;

bool is_separator(char ch) { return ch == '\\' || ch == '/'; }

// One step of a walk: a DOS name (matched blind to case) or an element of a
// link's target (matched exactly, as the host does).
struct Step {
    std::string name;
    bool dos;
};

// The entry of the directory open on dir that a DOS name means: the entry
// spelled exactly so, or else the first (in byte order) of those that
// differ from it in case only.
std::optional<std::string> find_entry(int dir, const std::string& name) {
    // An exact spelling is found without listing the directory.
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    const int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::nullopt;
    DIR* listing = fdopendir(copy);
    if (!listing) {
        close(copy);
        return std::nullopt;
    }
    // The copy shares the directory's offset; start from the top.
    rewinddir(listing);
    std::optional<std::string> folded;
    while (const dirent* it = readdir(listing)) {
        std::string entry = it->d_name;
        if (entry == name) {
            folded = std::move(entry);
            break;
        }
        if (equal_ignoring_case(entry, name) && (!folded || entry < *folded)) {
            folded = std::move(entry);
        }
    }
    closedir(listing);
    return folded;
}

// The elements of a path after prefix, when it starts with prefix.
std::optional<fs::path> below(const fs::path& path, const fs::path& prefix) {
    if (prefix.empty()) return std::nullopt;
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) continue;  // a trailing separator of the prefix
        if (p == path.end() || *p != *q) return std::nullopt;
    }
    fs::path rest;
    for (; p != path.end(); ++p) rest /= *p;
    return rest;
}

// The DOS path's elements, or nothing when it is no path on drive C:.
std::optional<std::deque<Step>> dos_steps(std::string_view dos_path) {
    if (dos_path.empty()) return std::nullopt;
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        if (dos_path[0] != 'C' && dos_path[0] != 'c') return std::nullopt;
        dos_path.remove_prefix(2);
    }
    std::deque<Step> steps;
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
        steps.push_back({std::string(element), true});
    }
    return steps;
}


DriveError from_errno(int error) {
    return error == ENOENT || error == ENOTDIR ? DriveError::not_found : DriveError::host_error;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Drive::Drive(fs::path root) : root_(std::move(root)) {
    // The root itself may be reached through links: it is the user's choice.
    root_fd_.reset(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::error_code ec;
    absolute_root_ = fs::absolute(root_, ec).lexically_normal();
    canonical_root_ = fs::canonical(root_, ec);
}

DriveEntry Drive::open_file(std::string_view dos_path, int flags) const {
    return walk(dos_path, Want::file, flags);
}

DriveEntry Drive::open_directory(std::string_view dos_path) const {
    return walk(dos_path, Want::directory, O_RDONLY);
}

std::optional<fs::path> Drive::resolve(std::string_view dos_path) const {
    DriveEntry entry = walk(dos_path, Want::any, O_RDONLY);
    if (!entry) return std::nullopt;
    return std::move(entry.host_path);
}

DriveEntry Drive::walk(std::string_view dos_path, Want want, int flags) const {
    if (!root_fd_.valid()) return DriveEntry::failed(DriveError::not_found);
    std::optional<std::deque<Step>> pending = dos_steps(dos_path);
    if (!pending) return DriveEntry::failed(DriveError::outside);

    // The directories from the root down to where the walk is; ".." in a
    // link's target goes back up this chain, never above the root.
    std::vector<UniqueFd> chain;
    chain.emplace_back(fcntl(root_fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!chain.back().valid()) return DriveEntry::failed(DriveError::host_error);
    fs::path host_path = root_;
    int links = 0;

    while (!pending->empty()) {
        Step step = std::move(pending->front());
        pending->pop_front();
        if (step.name == ".") continue;
        if (step.name == "..") {
            if (chain.size() == 1) return DriveEntry::failed(DriveError::outside);
            chain.pop_back();
            continue;
        }
        const int dir = chain.back().get();
        const bool last = pending->empty();
        std::string name = step.name;
        if (step.dos) {
            std::optional<std::string> found = find_entry(dir, step.name);
            if (found) {
                name = std::move(*found);
            } else if (!(last && want == Want::file && (flags & O_CREAT))) {
                return DriveEntry::failed(DriveError::not_found);
            }
            host_path /= name;
        }

        struct stat st {};
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (!(error == ENOENT && last && want == Want::file && (flags & O_CREAT)))
                return DriveEntry::failed(from_errno(error));
            st.st_mode = S_IFREG;  // to be made by the open below
        }

        if (S_ISLNK(st.st_mode)) {
            // The link is followed here, by the drive: what it names is
            // walked like the rest, so it cannot lead out.
            if (++links > MAX_LINKS) return DriveEntry::failed(DriveError::host_error);
            std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
            const ssize_t length = readlinkat(dir, name.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<size_t>(length) >= target.size())
                return DriveEntry::failed(DriveError::host_error);
            target.resize(static_cast<size_t>(length));
            fs::path target_path(target);
            if (target_path.is_absolute()) {
                std::optional<fs::path> rest = below(target_path.lexically_normal(), canonical_root_);
                if (!rest) rest = below(target_path.lexically_normal(), absolute_root_);
                if (!rest) return DriveEntry::failed(DriveError::outside);
                target_path = *rest;
                chain.resize(1);
            }
            std::vector<Step> expanded;
            for (const fs::path& element : target_path) {
                if (!element.empty()) expanded.push_back({element.string(), false});
            }
            pending->insert(pending->begin(), expanded.begin(), expanded.end());
            continue;
        }

        if (!last || want == Want::directory || (want == Want::any && S_ISDIR(st.st_mode))) {
            if (!S_ISDIR(st.st_mode)) {
                return DriveEntry::failed(last ? DriveError::wrong_kind : DriveError::not_found);
            }
            UniqueFd next(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid()) return DriveEntry::failed(from_errno(errno));
            chain.push_back(std::move(next));
            continue;
        }

        // The last element, a file: refused unless regular before it is
        // opened, then checked again on the descriptor, which must be the
        // very file looked at (a swap in between is refused).
        if (!S_ISREG(st.st_mode)) return DriveEntry::failed(DriveError::wrong_kind);
        // Truncated only once it is known to be the file looked at.
        const int access = want == Want::any ? O_RDONLY : flags & ~O_TRUNC;
        // A file to be made is made new: whatever appeared under its name
        // meanwhile is not opened.
        const bool created = st.st_ino == 0;
        const int open_flags =
            access | (created ? O_EXCL : 0) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        DriveEntry entry;
        entry.fd.reset(openat(dir, name.c_str(), open_flags, 0666));
        if (!entry.fd.valid()) return DriveEntry::failed(errno == ELOOP ? DriveError::outside : from_errno(errno));
        if (fstat(entry.fd.get(), &entry.status) != 0 || !S_ISREG(entry.status.st_mode) ||
            (!created && !same_file(st, entry.status)))
            return DriveEntry::failed(DriveError::wrong_kind);
        if (want == Want::file && (flags & O_TRUNC) && ftruncate(entry.fd.get(), 0) != 0)
            return DriveEntry::failed(DriveError::host_error);
        if (want == Want::file && (flags & O_TRUNC)) entry.status.st_size = 0;
        if (!clear_nonblock(entry.fd.get())) return DriveEntry::failed(DriveError::host_error);
        entry.host_path = std::move(host_path);
        return entry;
    }

    // The walk ended on a directory (or the root itself).
    if (want == Want::file) return DriveEntry::failed(DriveError::wrong_kind);
    DriveEntry entry;
    entry.fd = std::move(chain.back());
    if (fstat(entry.fd.get(), &entry.status) != 0) return DriveEntry::failed(DriveError::host_error);
    entry.host_path = std::move(host_path);
    return entry;
}

const char* drive_error_text(DriveError error) {
    switch (error) {
        case DriveError::none: return "found";
        case DriveError::not_found: return "does not exist";
        case DriveError::outside: return "leads outside drive C:";
        case DriveError::wrong_kind: return "is not a regular file";
        case DriveError::host_error: return "cannot be opened";
    }
    return "";
}

}  // namespace zm
