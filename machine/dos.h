// What the machine's DOS answers as DOS would: its error codes and the errno
// a DOS C library sets for each, the environment as DOS keeps it, and the
// quoting of texts in the trace's DOS lines.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "machine/drive.h"

namespace zm {

// The DOS error codes the machine answers with.
enum DosError : int {
    DOS_NO_ERROR = 0,
    DOS_INVALID_FUNCTION = 1,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_OPEN_FILES = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_FORMAT = 11,
    DOS_INVALID_ACCESS_CODE = 12,
    DOS_SHARING_VIOLATION = 32,
    DOS_FILE_EXISTS = 80,
};

// DOS gives a program 20 handles, of which the standard devices (input,
// output, error, AUX and PRN) hold 5 from the start: the program's own
// files, the NUL device's among them, have the rest. Running a child
// program takes one for as long as its file is read.
constexpr int DOS_HANDLES = 20;
constexpr int DOS_STANDARD_HANDLES = 5;
constexpr int DOS_PROGRAM_HANDLES = DOS_HANDLES - DOS_STANDARD_HANDLES;

// "file not found" ...
const char* dos_error_text(int error);
// The errno a DOS C library sets for the error (ENOENT for a missing file
// or folder, EACCES for access denied ...).
int errno_of_dos_error(int error);
// The DOS error of a failed open on drive C:. A directory, a host device or
// FIFO, a DOS device the machine does not have and a link that leaves the
// drive are all access denied, as a directory is on DOS.
int dos_error_of(DriveError error);

// The environment as DOS keeps it: names in upper case (where host names
// differ in case only, the one in upper case wins, else the first in byte
// order), and a variable with an empty value is no variable.
std::map<std::string, std::string> dos_environment(const std::map<std::string, std::string>& host);

// A text in double quotes for a DOS line of the trace: `"` written \" and
// other bytes outside 32..126 as \xHH. A backslash stays as it is (a DOS
// path reads as written) unless it could be taken for the start of one of
// these escapes: before `"`, `x`, a backslash, an escaped byte and at the
// end of the text it is written twice.
std::string quote_dos_text(std::string_view text);

}  // namespace zm
