/*
 * Turns drive failures into DOS error codes, and those codes into errno values or short texts;
 * also folds a host environment to DOS form and quotes text for the trace. A DriveError has to
 * pass through dos_error_of before the other two lookups can take it. The functions share no
 * state, so each result depends on the arguments alone.
 */
#include "machine/dos.h"

#include <cerrno>
#include <cstdio>

#include "system/ascii.h"

namespace zm {

const char* dos_error_text(int error) {
    switch (error) {
        case DOS_NO_ERROR:
            return "no error";
        case DOS_INVALID_FUNCTION:
            return "invalid function";
        case DOS_FILE_NOT_FOUND:
            return "file not found";
        case DOS_PATH_NOT_FOUND:
            return "path not found";
        case DOS_TOO_MANY_OPEN_FILES:
            return "too many open files";
        case DOS_ACCESS_DENIED:
            return "access denied";
        case DOS_INVALID_FORMAT:
            return "invalid format";
        case DOS_INVALID_ACCESS_CODE:
            return "invalid access code";
        case DOS_SHARING_VIOLATION:
            return "sharing violation";
        case DOS_FILE_EXISTS:
            return "file exists";
    }
    // A code without a case still yields a string, so the result is never null; all are literals
    // the caller must not free.
    return "error";
}

int errno_of_dos_error(int error) {
    switch (error) {
        case DOS_NO_ERROR:
            return 0;
        case DOS_FILE_NOT_FOUND:
        case DOS_PATH_NOT_FOUND:
            return ENOENT;
        case DOS_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case DOS_ACCESS_DENIED:
        case DOS_SHARING_VIOLATION:
            return EACCES;
        case DOS_INVALID_FORMAT:
            return ENOEXEC;
        case DOS_FILE_EXISTS:
            return EEXIST;
    }
    // Codes 1 and 12 land here, as does any number not listed.
    return EINVAL;
}

int dos_error_of(DriveError error) {
    switch (error) {
        case DriveError::none:
            return DOS_NO_ERROR;
        case DriveError::not_found:
            return DOS_FILE_NOT_FOUND;
        case DriveError::path_not_found:
            return DOS_PATH_NOT_FOUND;
        case DriveError::exists:
            return DOS_FILE_EXISTS;
        // The distinction between these five ends here: each becomes 5, which errno_of_dos_error
        // turns into EACCES.
        case DriveError::outside:
        case DriveError::wrong_kind:
        case DriveError::device:
        case DriveError::read_only:
        case DriveError::host_error:
            return DOS_ACCESS_DENIED;
    }
    return DOS_ACCESS_DENIED;
}

std::map<std::string, std::string> dos_environment(const std::map<std::string, std::string>& host) {
    std::map<std::string, std::string> env;
    std::string upper;
    for (const auto& [name, value] : host) {
        upper = name;
        for (char& ch : upper) ch = ascii_upper(ch);
        if (upper == name) {
            // Spelled in upper case, it wins. It also sorts before every other
            // spelling of itself, and the host's names mostly are in upper
            // case: each then goes at the end, where the hint finds its place.
            env.insert_or_assign(env.end(), name, value);
        } else {
            // Else the first spelling in byte order stays.
            env.try_emplace(upper, value);
        }
    }
    // Erased only after the loop, so an empty winner still hides the other spellings: with PATH
    // empty and Path=x, PATH takes the slot, Path is not inserted, and no PATH remains.
    std::erase_if(env, [](const auto& entry) { return entry.second.empty(); });
    return env;
}

std::string quote_dos_text(std::string_view text) {
    auto escaped = [](unsigned char c) { return c == '"' || c < 32 || c > 126; };
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            const bool at_end = i + 1 == text.size();
            const auto next = at_end ? 0 : static_cast<unsigned char>(text[i + 1]);
            // Looks one byte ahead only: C:\TMP keeps its single backslash, while C:\x1 becomes
            // C:\\x1.
            quoted += at_end || next == 'x' || next == '\\' || escaped(next) ? "\\\\" : "\\";
        } else if (c == '"') {
            quoted += "\\\"";
        } else if (escaped(c)) {
            // Room for the backslash, the x, two digits and the terminator; c is unsigned, so it
            // never needs more than two digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            quoted += hex;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

}  // namespace zm
