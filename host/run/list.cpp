#include "host/run/list.h"

#include <cstdio>
#include <optional>

#include "host/command_line/program_name.h"
#include "host/printable.h"
#include "host/records/appmgr_file.h"
#include "host/run/open_failure_hint.h"
#include "host/run/run_drive.h"
#include "host/run/run_lock.h"
#include "machine/machine.h"
#include "shell/patch.h"
#include "system/host_calls.h"

namespace zh {

std::string list_summary(const std::vector<AppEntry>& records) {
    // Enough names to recognise the file; a long list would bury the line.
    constexpr size_t NAMES_SHOWN = 8;
    std::string names;
    size_t uncloseable = 0;
    for (const AppEntry& entry : records) {
        if (!entry.uncloseable()) continue;
        if (++uncloseable <= NAMES_SHOWN) {
            if (!names.empty()) names += ", ";
            names += printable_name(entry.name);
        }
    }
    std::string text = std::to_string(records.size()) +
                       (records.size() == 1 ? " record, " : " records, ") +
                       std::to_string(uncloseable) + " uncloseable";
    if (uncloseable > NAMES_SHOWN)
        names += " and " + std::to_string(uncloseable - NAMES_SHOWN) + " more";
    if (!names.empty()) text += " (" + names + ")";
    return text;
}

int list_records(const DataFileSettings& settings) {
    std::string error;
    RunDrive drive;
    if (!find_data_file(settings, drive, error)) {
        host_message(error);
        return zm::EXIT_MACHINE_ERROR;
    }
    // Where the file is missing or no regular file, the same words as after
    // a run that could not open it.
    if (!drive.user_file_regular()) {
        host_message(why_not_opened(drive));
        return zm::EXIT_MACHINE_ERROR;
    }
    // Reading while a patch runs is allowed, but said. The lock is only
    // probed, so a listing never keeps a patch run from opening the file.
    const bool in_use = zm::host_calls::locked_for_update(drive.user_fd.get());
    const std::string refusal = not_appmgr_refusal(drive, settings.force);
    AppmgrContents contents;
    if (!read_appmgr_from(drive.open_user_file(), drive.user_file, contents, error)) {
        // A file without a whole header has no records to list.
        host_message(refusal.empty() ? error : refusal);
        return settings.force && !refusal.empty() ? 0 : zm::EXIT_MACHINE_ERROR;
    }
    if (in_use)
        host_message("note: " + std::string(APPMGR_PATH) +
                     " is in use: " + lock_holder_text(drive.user_fd.get()) +
                     ", so records may change while they are listed");

    std::printf("%s (%s): record_count %d", APPMGR_PATH,
                printable_text(contents.host_path.string()).c_str(), contents.record_count);
    // The program reads the count as a signed 16-bit number too, and so
    // examines no record at all.
    if (contents.record_count < 0)
        std::printf(" (%04Xh read as a signed 16-bit number)",
                    static_cast<uint16_t>(contents.record_count));
    std::printf("\n");
    if (!contents.records.empty()) std::printf("Index  Flags  Uncloseable  Name\n");
    for (const AppEntry& entry : contents.records) {
        std::printf("%5d  %04X   %-11s  %s\n", entry.index, entry.flags,
                    entry.uncloseable() ? "yes" : "no", printable_name(entry.name).c_str());
    }
    std::printf("%s\n", list_summary(contents.records).c_str());
    // A palmtop's own file has bytes of its own after the records.
    uintmax_t size = 0;
    std::optional<int16_t> record_count;
    if (!contents.short_file && appmgr_shape(drive.user_fd.get(), size, record_count)) {
        const uintmax_t after = bytes_after_records(size, contents.record_count);
        std::printf("%s %s the records\n", byte_count(after).c_str(),
                    after == 1 ? "follows" : "follow");
    }
    // The verdict a run would give, after the records that show why.
    if (!refusal.empty()) {
        std::fflush(stdout);
        host_message(refusal);
        if (!settings.force) return zm::EXIT_MACHINE_ERROR;
    }
    return 0;
}

}  // namespace zh
