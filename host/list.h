// --list: the records of the drive's APPMGR.DAT on standard output, without
// starting the program.
#pragma once

#include <filesystem>

namespace zh {

// 0 when listed; EXIT_MACHINE_ERROR with a message on the error stream when
// the file is missing, unreadable, or holds fewer records than it counts
// (the whole ones are listed first).
int list_records(const std::filesystem::path& drive_c);

}  // namespace zh
