#include "host/command_line/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/path_error.h"
#include "system/keyscript.h"
#include "system/regular_file.h"

namespace zh {

namespace {

// The key name meant by a name other programs use for it ("Return",
// "PageUp", "Shift-Tab"); empty when there is none.
std::string meant_key_name(std::string_view name) {
    // clang-format off
    static constexpr std::pair<std::string_view, std::string_view> OTHER_NAMES[] = {
        {"return", "Enter"}, {"ret", "Enter"}, {"cr", "Enter"}, {"escape", "Esc"},
        {"bs", "Backspace"}, {"btab", "Shift+Tab"}, {"backtab", "Shift+Tab"},
        {"pageup", "PgUp"}, {"pagedown", "PgDn"}, {"pgdown", "PgDn"}, {"del", "Delete"},
        {"ins", "Insert"}, {"spacebar", "Space"}, {"blank", "Space"},
    };
    // clang-format on
    std::string lower;
    for (char ch : name) lower += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    for (const auto& [other, key] : OTHER_NAMES)
        if (lower == other) return std::string(key);
    // Shift-Tab, Alt-X: a dash where the script takes a plus.
    std::string plus(name);
    std::replace(plus.begin(), plus.end(), '-', '+');
    if (plus != name && zm::key_word_for_name(plus) != 0) return plus;
    return {};
}

// A script's error for an unknown key name, with the name meant when it is
// one of another program's ("unknown key 'Return' ...; did you mean Enter?").
std::string with_key_hint(const std::string& error) {
    constexpr std::string_view UNKNOWN = "unknown key '";
    const size_t end = error.find("' (token");
    if (!error.starts_with(UNKNOWN) || end == std::string::npos) return error;
    const std::string meant =
        meant_key_name(std::string_view(error).substr(UNKNOWN.size(), end - UNKNOWN.size()));
    return meant.empty() ? error : error + "; did you mean " + meant + "?";
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

bool read_key_file(const std::string& path, std::string& text, std::string& error) {
    const std::string named = "the key file '" + path + "'";
    // Anything but a regular file is refused unopened: opening a device or
    // a FIFO can have effects of its own (a writer waiting on the FIFO goes
    // on). The open is non-blocking and takes no controlling terminal, for
    // one swapped in after this look.
    struct stat looked {};
    if (stat(path.c_str(), &looked) == 0 && !S_ISREG(looked.st_mode)) {
        error = "cannot read " + named + ": it is " + kind_of(looked.st_mode);
        return false;
    }
    const zm::RegularFile file = zm::open_regular(AT_FDCWD, path.c_str(), O_RDONLY);
    if (file.status == zm::OpenStatus::not_regular) {
        error = "cannot read " + named + ": it is " + kind_of(file.info.st_mode);
        return false;
    }
    if (!file.opened()) {
        error =
            "cannot read " + named + ": " + std::strerror(file.error) + path_error_note(file.error);
        return false;
    }
    const int fd = file.fd.get();
    bool ok = static_cast<uintmax_t>(file.info.st_size) <= KEY_FILE_MAX_BYTES;
    // One byte past the cap tells a file that grew while it was read.
    text.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + named + ": " + std::strerror(errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(got) > KEY_FILE_MAX_BYTES) {
            ok = false;
        } else {
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    if (!ok && error.empty())
        error = named + " is larger than " + std::to_string(KEY_FILE_MAX_BYTES >> 20) +
                " MiB, more than any key script needs";
    if (!ok) text.clear();
    return ok;
}

bool add_key_script(std::string_view script, std::vector<uint16_t>& keys, std::string& error) {
    zm::KeyScriptResult parsed = zm::parse_key_script(script);
    if (!parsed.error.empty()) {
        error = with_key_hint(parsed.error);
        return false;
    }
    keys.insert(keys.end(), parsed.keys.begin(), parsed.keys.end());
    return true;
}

bool key_script(const std::vector<KeySource>& sources, std::vector<uint16_t>& keys,
                std::string& error) {
    keys.clear();
    for (const KeySource& source : sources) {
        if (!source.file) {
            keys.insert(keys.end(), source.keys.begin(), source.keys.end());
            continue;
        }
        std::string script;
        if (!read_key_file(*source.file, script, error)) return false;
        if (!add_key_script(script, keys, error)) {
            error = "bad key script in '" + *source.file + "': " + error;
            return false;
        }
    }
    return true;
}

}  // namespace zh
