// What a run did to the records, printed on standard output once the display
// is closed: every record that was uncloseable before (with --demo, every
// record), what it is now, the counts and where the backup is.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/records/appmgr_file.h"

namespace zh {

enum class SummaryKind {
    patch_run,  // the user's file was patched
    dry_run,    // a private copy was: the verbs say "would"
    demo,       // the sample: every record is listed
};

struct RunSummary {
    SummaryKind kind = SummaryKind::patch_run;
    AppmgrContents before;
    AppmgrContents after;
    int status = 0;  // the run's exit status; not 0: it ended early
    // The program had been through every record when it ended (it ended in
    // a closing note).
    bool every_record_reached = false;
    // Records whose write failed its sync to the disk: the file may show
    // them changed, but the disk may not hold that, so they are not
    // counted as made closeable.
    std::vector<int> not_on_disk;
    std::string heading;  // a line before the table, or empty
    std::string closing;  // the backup line, or why there is none
};

// Adds the index of every record that a write of size bytes at offset
// touches, once each.
void add_records_touched(long long offset, size_t size, std::vector<int>& records);

std::string summary_text(const RunSummary& summary);
void print_summary(FILE* out, const RunSummary& summary);

}  // namespace zh
