// The files the host writes besides the program's (the trace, screenshots
// and their temporary files): never the data file, never inside drive C:'s
// _DAT folder, never reached through a link planted in their place, and
// never inherited by a child program.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace zh {

// What the host's outputs must keep off: the data file and its folder, as
// they are on the host (device and inode), when they exist.
struct ProtectedFiles {
    std::optional<std::pair<dev_t, ino_t>> data_file;
    std::optional<std::pair<dev_t, ino_t>> data_folder;
};

ProtectedFiles protected_files(const std::filesystem::path& drive_c);
// The same for a data file given by its host path; its folder is any folder
// of the user's, so only the file itself is kept off.
ProtectedFiles protected_lone_file(const std::filesystem::path& file);

// Empty when an output file may be written at path (or, with directory,
// files inside the directory at path); otherwise why not.
std::string output_refusal(const ProtectedFiles& kept, const std::filesystem::path& path,
                           bool directory);

// Opens the trace for writing, close-on-exec. A final link is followed only
// to the user's own regular file; the file is checked against kept before
// anything in it is cut. Null with a message when it may not or cannot be.
FILE* open_trace(const ProtectedFiles& kept, const std::filesystem::path& path,
                 std::string& error);

// A new file in dir under a unique temporary name made from stem, created
// exclusively (nothing there, not even a link, is ever opened) and
// close-on-exec. Null when it cannot be made; temporary_name is set.
FILE* create_temporary(const std::filesystem::path& dir, const std::string& stem,
                       std::filesystem::path& temporary_name);

}  // namespace zh
