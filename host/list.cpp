/*
 * Prints the records of the drive's APPMGR.DAT as a table, with errors on the error stream. The
 * drive is checked, the file found and then read, and a failure at one of these steps ends the run
 * before any output.
 */
#include "host/list.h"

#include <cstdio>

#include "host/appmgr_file.h"
#include "host/session.h"
#include "machine/machine.h"
#include "shell/patch.h"

namespace zh {

int list_records(const std::filesystem::path& drive_c) {
    std::string error;
    if (!check_drive(drive_c, error)) {
        std::fprintf(stderr, "zebfix: %s\n", error.c_str());
        return zm::EXIT_MACHINE_ERROR;
    }
    const std::filesystem::path file = appmgr_on_drive(drive_c);
    if (file.empty()) {
        std::fprintf(stderr, "zebfix: %s does not exist on drive C: (%s)\n", APPMGR_PATH,
                     std::filesystem::absolute(drive_c).c_str());
        return zm::EXIT_MACHINE_ERROR;
    }
    AppmgrContents contents;
    if (!read_appmgr(file, contents, error)) {
        std::fprintf(stderr, "zebfix: %s\n", error.c_str());
        return zm::EXIT_MACHINE_ERROR;
    }

    // This is the file's own count, which can be larger than the number of rows that follow.
    std::printf("%s (%s): record_count %d\n", APPMGR_PATH, file.c_str(), contents.record_count);
    // A count of zero or below is reported as a success, without a table.
    if (contents.record_count <= 0) {
        std::printf("No record to examine.\n");
        return 0;
    }
    std::printf("Index  Flags  Uncloseable  Name\n");
    for (const AppEntry& entry : contents.records) {
        std::printf("%5d  %04X   %-11s  %s\n", entry.index, entry.flags,
                    entry.uncloseable() ? "yes" : "no", printable_name(entry.name).c_str());
    }
    if (contents.short_file) {
        // Standard output may be buffered while the error stream is not; the flush keeps the rows
        // ahead of the message when both go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "zebfix: the file counts %d records but holds only %zu whole ones\n",
                     contents.record_count, contents.records.size());
        return zm::EXIT_MACHINE_ERROR;
    }
    return 0;
}

}  // namespace zh
