// --list: the records of the drive's APPMGR.DAT on standard output, without
// starting the program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/records/appmgr_file.h"
#include "host/run/run_settings.h"

namespace zh {

// The closing line, "8 records, 3 uncloseable (Filer, Phone Book, HP Calc)":
// the records listed and the names of the uncloseable ones.
std::string list_summary(const std::vector<AppEntry>& records);

// Lists the data file the settings name (drive C:'s, or a lone file's). 0 when
// listed; EXIT_MACHINE_ERROR with a message on the error stream when the
// file is missing or unreadable, or when it does not look like an
// application manager file (its whole records are listed first; with
// --force the verdict is said and the status is 0).
int list_records(const DataFileSettings& settings);

}  // namespace zh
