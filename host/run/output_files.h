// The files the host writes besides the program's (the trace, screenshots
// and their temporary files): never the data file nor any other file of its
// folder (a backup), never inside that folder, never anything but a regular
// file (no FIFO or device is waited on), never reached through a link
// planted in their place, and never inherited by a child program.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zh {

// A file as the host knows it, whatever names it has: device and inode.
using FileIdentity = std::pair<dev_t, ino_t>;

// What the host's outputs must keep off, as it is on the host: the data
// file, its folder and every entry of that folder.
struct ProtectedFiles {
    std::optional<FileIdentity> data_file;
    std::optional<FileIdentity> data_folder;
    std::filesystem::path folder_name;  // for messages
    // The folder's entries by identity, with their names.
    std::vector<std::pair<FileIdentity, std::string>> entries;
    // Drive C:'s _DAT: the folders below it are the drive's too. A lone
    // file's folder is any folder of the user's; only the folder itself is
    // kept off.
    bool below_folder_too = false;
};

ProtectedFiles protected_files(const std::filesystem::path& drive_c);
// The same for a data file given by its host path (its real one, links
// resolved): its folder is the data folder.
ProtectedFiles protected_lone_file(const std::filesystem::path& file);

// Empty when an output file may be written at path (or, with directory,
// files inside the directory at path); otherwise why not.
std::string output_refusal(const ProtectedFiles& kept, const std::filesystem::path& path,
                           bool directory);
// The same for the folder open at fd that outputs are written in.
std::string folder_refusal(const ProtectedFiles& kept, int fd, const std::filesystem::path& path);

// Opens the trace for writing, close-on-exec. A final link is followed only
// to the user's own regular file; only a regular file is opened, without
// waiting, and it is checked against kept before anything in it is cut.
// Null with a message when it may not or cannot be.
FILE* open_trace(const ProtectedFiles& kept, const std::filesystem::path& path, std::string& error);

// A new file in dir under a unique temporary name made from stem, created
// exclusively (nothing there, not even a link, is ever opened) and
// close-on-exec. Null when it cannot be made; temporary_name is set.
FILE* create_temporary(const std::filesystem::path& dir, const std::string& stem,
                       std::filesystem::path& temporary_name);

}  // namespace zh
