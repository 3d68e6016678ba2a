// Reading C:\_DAT\APPMGR.DAT on the host side, for --list and the run's
// before/after table. Reads only; record positions are the true ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/unique_fd.h"

namespace zh {

struct AppEntry {
    int index = 0;
    uint16_t flags = 0;
    std::string name;  // up to the terminator, or all 105 bytes without one
    bool uncloseable() const;
};

struct AppmgrContents {
    std::filesystem::path host_path;  // where the drive's file lies
    // Another program holds the file locked for update (the records may be
    // changing while they are read).
    bool in_use = false;
    int16_t record_count = 0;
    std::vector<AppEntry> records;  // the whole records of the first record_count
    bool short_file = false;        // fewer whole records than record_count
};

// Reads drive C:'s APPMGR.DAT, found and opened as the machine opens it
// (beneath the drive's root, names matching case-insensitively). False with
// a message when it cannot be opened or has no header.
bool read_appmgr(const std::filesystem::path& drive_c, AppmgrContents& contents,
                 std::string& error);

// Reads an APPMGR.DAT already opened for reading (a lone file, a private
// copy); file is the host path it is known by. False as above.
bool read_appmgr_from(zm::UniqueFd fd, const std::filesystem::path& file,
                      AppmgrContents& contents, std::string& error);

// A name for printing: bytes outside 32..126 as \xHH.
std::string printable_name(const std::string& name);

}  // namespace zh
