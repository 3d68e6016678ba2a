#include "machine/drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "system/ascii.h"
#include "system/regular_file.h"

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
// spelled exactly so (in upper case, as DOS spells it), or else the first
// (in byte order) of those that differ from it in case only. `look_error`
// is the host's error for the exact spelling, when it is not there.
std::optional<std::string> find_entry(int dir, const std::string& name, int& look_error) {
    // An exact spelling is found without listing the directory.
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    look_error = errno;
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

// Bytes DOS refuses in a name (besides the separators, which never get here).
bool refused_in_name(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 32 || std::string_view("*?\"<>|+=;,[]:").find(ch) != std::string_view::npos;
}

std::string_view without_leading_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::string_view without_trailing_spaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A name cut to its first `size` characters once leading spaces are
// dropped, trailing spaces dropped.
std::string cut(std::string_view part, size_t size) {
    const std::string_view kept =
        without_trailing_spaces(without_leading_spaces(part).substr(0, size));
    std::string upper;
    for (const char ch : kept) upper += ascii_upper(ch);
    return upper;
}

// One element of a DOS path as DOS reads it, or "" when DOS refuses it.
std::string dos_name(std::string_view element) {
    const size_t dot = element.find('.');
    const std::string_view base = element.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : element.substr(dot + 1);
    if (extension.find('.') != std::string_view::npos) return "";
    if (std::any_of(element.begin(), element.end(), refused_in_name)) return "";
    std::string name = cut(base, 8);
    if (name.empty()) return "";
    const std::string ext = cut(extension, 3);
    if (!ext.empty()) name += "." + ext;
    return name;
}

// What a host error on the way means: a missing entry is a missing file at
// the end of the path and a missing folder before it.
DriveError missing_or_refused(int error, bool last) {
    if (error != ENOENT && error != ENOTDIR) return DriveError::host_error;
    return last ? DriveError::not_found : DriveError::path_not_found;
}

}  // namespace

std::optional<std::vector<std::string>> dos_names(std::string_view dos_path) {
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        if (ascii_upper(dos_path[0]) != 'C') return std::nullopt;
        dos_path.remove_prefix(2);
    }
    if (dos_path.size() > DOS_MAX_PATH) return std::nullopt;
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= dos_path.size()) {
        size_t end = start;
        while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
        // ". " and " .." are "." and "..".
        const std::string_view element =
            without_trailing_spaces(without_leading_spaces(dos_path.substr(start, end - start)));
        start = end + 1;
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(dos_name(element));
    }
    return names;
}

std::string dos_device(std::string_view name) {
    const std::string_view base = name.substr(0, name.find('.'));
    for (const char* device : {"NUL", "CON", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1",
                               "LPT2", "LPT3", "CLOCK$"}) {
        if (base == device) return device;
    }
    return "";
}

Drive::Drive(fs::path root) : root_(std::move(root)) {
    // The root itself may be reached through links: it is the user's choice.
    root_fd_.reset(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::error_code ec;
    // A spelling with ".." names the root only as the kernel reads it (".."
    // after a link is the link target's parent): then only the canonical
    // spelling is matched.
    const fs::path absolute = fs::absolute(root_, ec);
    bool parent_step = false;
    for (const fs::path& element : absolute) parent_step = parent_step || element == "..";
    if (!parent_step) absolute_root_ = absolute.lexically_normal();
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

// One walk from the root down a path. Each step either fails with the
// error the walk ends with or returns none and lets the walk go on.
struct Drive::Walk {
    const Drive& drive;
    Want want;
    int flags;
    // What is still to be walked: DOS names, and a link's target in front.
    std::deque<Step> pending;
    // The directories from the root down to where the walk is; ".." in a
    // link's target goes back up this chain, never above the root.
    std::vector<UniqueFd> chain;
    fs::path host_path;
    int links = 0;
    WalkStop stop;  // the name the walk is on, for a failure

    bool creating() const { return want == Want::file && (flags & O_CREAT); }
    bool making_new() const { return creating() && (flags & O_EXCL); }
    DriveError start(std::string_view dos_path);
    DriveError go_up();
    DriveError look_up(const Step& step, bool last, std::string& name, struct stat& st);
    DriveError follow_link(const std::string& name, const struct stat& st);
    bool goes_into(const struct stat& st, bool last) const {
        return !last || want == Want::directory || (want == Want::any && S_ISDIR(st.st_mode));
    }
    DriveError enter(const std::string& name, const struct stat& st, bool last);
    DriveEntry open_last(const std::string& name, const struct stat& st);
    DriveEntry end_on_directory();
};

DriveEntry Drive::walk(std::string_view dos_path, Want want, int flags) const {
    Walk walk{*this, want, flags, {}, {}, root_, 0, {}};
    DriveError error = walk.start(dos_path);
    while (error == DriveError::none && !walk.pending.empty()) {
        const Step step = std::move(walk.pending.front());
        walk.pending.pop_front();
        const bool last = walk.pending.empty();
        if (step.name == ".") continue;
        if (step.name == "..") {
            error = walk.go_up();
            continue;
        }
        // DOS takes the last name for a device before it looks for a file,
        // once the folders before it were found.
        if (step.dos && last && !dos_device(step.name).empty()) {
            DriveEntry entry =
                DriveEntry::failed(walk.making_new() ? DriveError::exists : DriveError::device);
            entry.device = dos_device(step.name);
            entry.stop = std::move(walk.stop);
            return entry;
        }
        std::string name;
        struct stat st {};
        error = walk.look_up(step, last, name, st);
        if (error != DriveError::none) break;
        if (S_ISLNK(st.st_mode)) {
            error = walk.follow_link(name, st);
        } else if (walk.goes_into(st, last)) {
            error = walk.enter(name, st, last);
        } else {
            DriveEntry entry = walk.open_last(name, st);
            if (!entry) {
                entry.stop = std::move(walk.stop);
                if (entry.host_errno != 0) entry.stop.host_errno = entry.host_errno;
            }
            return entry;
        }
    }
    if (error == DriveError::none) return walk.end_on_directory();
    DriveEntry entry = DriveEntry::failed(error);
    entry.stop = std::move(walk.stop);
    return entry;
}

DriveError Drive::Walk::start(std::string_view dos_path) {
    if (!drive.root_fd_.valid()) return DriveError::not_found;
    if (dos_path.empty()) return DriveError::path_not_found;
    const std::optional<std::vector<std::string>> names = dos_names(dos_path);
    if (!names) return DriveError::path_not_found;
    for (const std::string& name : *names) pending.push_back({name, true});
    chain.emplace_back(fcntl(drive.root_fd_.get(), F_DUPFD_CLOEXEC, 0));
    return chain.back().valid() ? DriveError::none : DriveError::host_error;
}

DriveError Drive::Walk::go_up() {
    if (chain.size() == 1) return DriveError::outside;
    chain.pop_back();
    return DriveError::none;
}

// The host name the step means in the directory the walk is in, and its
// status (not following a link). A file about to be made has none yet.
DriveError Drive::Walk::look_up(const Step& step, bool last, std::string& name, struct stat& st) {
    const int dir = chain.back().get();
    const bool may_make = last && creating() && !step.name.empty();
    name = step.name;
    if (step.dos) {
        stop = WalkStop{stop.name + 1, {}, 0, 0};
        std::optional<std::string> found;
        if (!step.name.empty()) found = find_entry(dir, step.name, stop.host_errno);
        if (found) {
            name = std::move(*found);
            stop.host_errno = 0;
        } else if (!may_make) {
            return last ? DriveError::not_found : DriveError::path_not_found;
        }
        host_path /= name;
        stop.host_path = host_path;
    }
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (step.dos) stop.named = st.st_mode & S_IFMT;
        return DriveError::none;
    }
    const int error = errno;
    stop.host_errno = error;
    if (error == ENOENT && may_make) {
        st = {};
        st.st_mode = S_IFREG;  // to be made by the open
        return DriveError::none;
    }
    return missing_or_refused(error, last);
}

// The link is followed here, by the drive: what it names is walked like the
// rest, so it cannot lead out.
DriveError Drive::Walk::follow_link(const std::string& name, const struct stat& st) {
    if (++links > MAX_LINKS) return DriveError::host_error;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t length =
        readlinkat(chain.back().get(), name.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return DriveError::host_error;
    target.resize(static_cast<size_t>(length));
    fs::path target_path(target);
    if (target_path.is_absolute()) {
        std::optional<fs::path> rest = below(target_path.lexically_normal(), drive.canonical_root_);
        if (!rest) rest = below(target_path.lexically_normal(), drive.absolute_root_);
        if (!rest) return DriveError::outside;
        target_path = *rest;
        chain.resize(1);
    }
    std::vector<Step> expanded;
    for (const fs::path& element : target_path) {
        if (!element.empty()) expanded.push_back({element.string(), false});
    }
    pending.insert(pending.begin(), expanded.begin(), expanded.end());
    return DriveError::none;
}

DriveError Drive::Walk::enter(const std::string& name, const struct stat& st, bool last) {
    if (!S_ISDIR(st.st_mode)) return last ? DriveError::wrong_kind : DriveError::path_not_found;
    UniqueFd next(
        openat(chain.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
        stop.host_errno = errno;
        return missing_or_refused(stop.host_errno, last);
    }
    chain.push_back(std::move(next));
    return DriveError::none;
}

// The last element, a file: refused unless regular before it is opened, then
// checked again on the descriptor, which must be the very file looked at (a
// swap in between is refused).
DriveEntry Drive::Walk::open_last(const std::string& name, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return DriveEntry::failed(DriveError::wrong_kind);
    // Truncated only once it is known to be the file looked at.
    const int access = want == Want::any ? O_RDONLY : flags & ~O_TRUNC;
    // A file to be made is made new: whatever appeared under its name
    // meanwhile is not opened.
    const bool created = st.st_ino == 0;
    if (!created && making_new()) return DriveEntry::failed(DriveError::exists);
    if (!created && (access & O_ACCMODE) != O_RDONLY && (st.st_mode & 0222) == 0)
        return DriveEntry::failed(DriveError::read_only);
    RegularFile file =
        open_regular(chain.back().get(), name.c_str(), access | (created ? O_EXCL : 0) | O_NOFOLLOW,
                     created ? nullptr : &st);
    if (file.status == OpenStatus::failed && file.error == EEXIST && making_new())
        return DriveEntry::failed(DriveError::exists, file.error);
    if (file.status == OpenStatus::failed)
        return DriveEntry::failed(
            file.error == ELOOP ? DriveError::outside : missing_or_refused(file.error, true),
            file.error);
    if (file.status == OpenStatus::host_error)
        return DriveEntry::failed(DriveError::host_error, file.error);
    if (!file.opened()) return DriveEntry::failed(DriveError::wrong_kind);
    DriveEntry entry;
    entry.fd = std::move(file.fd);
    entry.status = file.info;
    if (want == Want::file && (flags & O_TRUNC)) {
        if (ftruncate(entry.fd.get(), 0) != 0) return DriveEntry::failed(DriveError::host_error);
        entry.status.st_size = 0;
    }
    entry.host_path = std::move(host_path);
    return entry;
}

// The walk ended on a directory (or the root itself).
DriveEntry Drive::Walk::end_on_directory() {
    if (want == Want::file) return DriveEntry::failed(DriveError::wrong_kind);
    DriveEntry entry;
    entry.fd = std::move(chain.back());
    if (fstat(entry.fd.get(), &entry.status) != 0)
        return DriveEntry::failed(DriveError::host_error);
    entry.host_path = std::move(host_path);
    return entry;
}

}  // namespace zm
