/*
 * Turns the records read before and after a run into the text shown to the user. summary_text
 * pairs both lists by position, counts the records that were uncloseable, picks the rows to show,
 * and then writes heading, table, counts, the note on how the run ended and the closing line, in
 * that order. add_records_touched works apart from it, converting a write's range in the file into
 * record indexes, the kind of number not_on_disk holds.
 */
#include "host/records/summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "shell/patch.h"

namespace zh {

namespace {

struct Row {
    // Points into the summary's before.records, so a row is good only while that list stays
    // unchanged.
    const AppEntry* was;
    bool now_uncloseable;
    bool not_on_disk;
};

const char* state(bool uncloseable) { return uncloseable ? "uncloseable" : "closeable"; }

const char* const NOT_ON_DISK = "may not be on the disk";

// The Now column of a row.
const char* outcome(SummaryKind kind, const Row& row) {
    const bool was_uncloseable = row.was->uncloseable();
    const bool now_uncloseable = row.now_uncloseable;
    // The doubt about the disk comes first, so such a row never reads as made closeable.
    if (row.not_on_disk) return NOT_ON_DISK;
    // The verbs are for records that began uncloseable; the others show just their present state.
    if (!was_uncloseable) return state(now_uncloseable);
    const bool dry = kind == SummaryKind::dry_run;
    if (now_uncloseable) return dry ? "would stay uncloseable" : "left uncloseable";
    return dry ? "would be made closeable" : "made closeable";
}

std::string records(size_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

// printf into a string, for lines of known bounded parts.
template <typename... Args>
void append(std::string& out, const char* format, Args... args) {
    // The first pass only measures; the second needs one byte more for the NUL, which is then
    // dropped.
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string line(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, args...);
    line.pop_back();
    out += line;
}

}  // namespace

void add_records_touched(long long offset, size_t size, std::vector<int>& records) {
    if (size == 0) return;
    // Header bytes belong to no record, so a write that starts among them is followed from offset
    // 4.
    const long long first = std::max(offset, static_cast<long long>(APP_HEADER_SIZE));
    const long long end = offset + static_cast<long long>(size);
    // Each step goes to the start of the next record, however far into one the write begins. For
    // 20 bytes at offset 110, the write starts 106 bytes into record 0, the step is 115 - 106 = 9,
    // and 119 is the start of record 1; the next stop, 234, is past the end at 130.
    for (long long at = first; at < end;
         at += APP_RECORD_SIZE - (at - APP_HEADER_SIZE) % APP_RECORD_SIZE) {
        const int index = static_cast<int>((at - APP_HEADER_SIZE) / APP_RECORD_SIZE);
        if (std::find(records.begin(), records.end(), index) == records.end())
            records.push_back(index);
    }
}

std::string summary_text(const RunSummary& summary) {
    std::string out;
    std::vector<Row> rows;
    size_t uncloseable = 0, made_closeable = 0, unsure = 0;
    for (size_t i = 0; i < summary.before.records.size(); ++i) {
        const AppEntry& was = summary.before.records[i];
        // A record the file no longer holds whole is reported as it was.
        const bool now = i < summary.after.records.size() ? summary.after.records[i].uncloseable()
                                                          : was.uncloseable();
        const bool not_on_disk = std::find(summary.not_on_disk.begin(), summary.not_on_disk.end(),
                                           static_cast<int>(i)) != summary.not_on_disk.end();
        // An uncloseable record adds to at most one of unsure and made_closeable, so the
        // subtraction for left cannot wrap below zero.
        if (was.uncloseable()) {
            ++uncloseable;
            if (not_on_disk)
                ++unsure;
            else if (!now)
                ++made_closeable;
        }
        if (was.uncloseable() || not_on_disk || summary.kind == SummaryKind::demo)
            rows.push_back({&was, now, not_on_disk});
    }

    if (!summary.heading.empty()) append(out, "%s\n", summary.heading.c_str());
    if (rows.empty()) {
        out += "No record was marked uncloseable.\n";
    } else {
        // Starts at the length of the heading "Name"; widths come from the printable form, where
        // one control byte takes four characters.
        size_t name_width = 4;
        for (const Row& row : rows)
            name_width = std::max(name_width, printable_name(row.was->name).size());
        const int width = static_cast<int>(name_width);
        append(out, "Index  %-*s  Before       Now\n", width, "Name");
        for (const Row& row : rows) {
            append(out, "%5d  %-*s  %-11s  %s\n", row.was->index, width,
                   printable_name(row.was->name).c_str(), state(row.was->uncloseable()),
                   outcome(summary.kind, row));
        }
    }

    const size_t left = uncloseable - made_closeable - unsure;
    if (summary.kind == SummaryKind::dry_run) {
        append(out, "%s uncloseable: %zu would be made closeable, %zu would stay uncloseable",
               records(uncloseable).c_str(), made_closeable, left);
    } else {
        append(out, "%s uncloseable: %zu made closeable, %zu left uncloseable",
               records(uncloseable).c_str(), made_closeable, left);
    }
    if (unsure > 0) append(out, ", %zu %s", unsure, NOT_ON_DISK);
    out += ".\n";
    if (summary.status != 0 && summary.every_record_reached) {
        append(out, "The run ended in a closing note (exit code %d), after every record.\n",
               summary.status);
    } else if (summary.status != 0) {
        append(out,
               "The run ended early (exit code %d): the records it had not reached were not "
               "examined.\n",
               summary.status);
    }
    if (!summary.closing.empty()) append(out, "%s\n", summary.closing.c_str());
    return out;
}

void print_summary(FILE* out, const RunSummary& summary) {
    // The text goes out through fputs, not as a format, since names may hold percent signs.
    std::fputs(summary_text(summary).c_str(), out);
    std::fflush(out);
}

}  // namespace zh
