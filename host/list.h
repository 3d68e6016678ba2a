// --list: the records of the drive's APPMGR.DAT on standard output, without
// starting the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/appmgr_file.h"

namespace zh {

// The closing line, "8 records, 3 uncloseable (Filer, Phone Book, HP Calc)":
// the records listed and the names of the uncloseable ones.
std::string list_summary(const std::vector<AppEntry>& records);

// 0 when listed; EXIT_MACHINE_ERROR with a message on the error stream when
// the file is missing, unreadable, or holds fewer records than it counts
// (the whole ones are listed first).
int list_records(const std::filesystem::path& drive_c);

}  // namespace zh
