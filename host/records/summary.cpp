#include "host/records/summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zh {

namespace {

struct Row {
    const AppEntry* was;
    bool now_uncloseable;
};

const char* state(bool uncloseable) { return uncloseable ? "uncloseable" : "closeable"; }

// The Now column of a row.
const char* outcome(SummaryKind kind, bool was_uncloseable, bool now_uncloseable) {
    if (!was_uncloseable) return state(now_uncloseable);
    const bool dry = kind == SummaryKind::dry_run;
    if (now_uncloseable) return dry ? "would stay uncloseable" : "left uncloseable";
    return dry ? "would be made closeable" : "made closeable";
}

std::string records(size_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

// printf into a string, for lines of known bounded parts.
template <typename... Args>
void append(std::string& out, const char* format, Args... args) {
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string line(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, args...);
    line.pop_back();
    out += line;
}

}  // namespace

std::string summary_text(const RunSummary& summary) {
    std::string out;
    std::vector<Row> rows;
    size_t uncloseable = 0, made_closeable = 0;
    for (size_t i = 0; i < summary.before.records.size(); ++i) {
        const AppEntry& was = summary.before.records[i];
        // A record the file no longer holds whole is reported as it was.
        const bool now = i < summary.after.records.size() ? summary.after.records[i].uncloseable()
                                                          : was.uncloseable();
        if (was.uncloseable()) {
            ++uncloseable;
            if (!now) ++made_closeable;
        }
        if (was.uncloseable() || summary.kind == SummaryKind::demo) rows.push_back({&was, now});
    }

    if (!summary.heading.empty()) append(out, "%s\n", summary.heading.c_str());
    if (rows.empty()) {
        out += "No record was marked uncloseable.\n";
    } else {
        size_t name_width = 4;
        for (const Row& row : rows)
            name_width = std::max(name_width, printable_name(row.was->name).size());
        const int width = static_cast<int>(name_width);
        append(out, "Index  %-*s  Before       Now\n", width, "Name");
        for (const Row& row : rows) {
            append(out, "%5d  %-*s  %-11s  %s\n", row.was->index, width,
                   printable_name(row.was->name).c_str(), state(row.was->uncloseable()),
                   outcome(summary.kind, row.was->uncloseable(), row.now_uncloseable));
        }
    }

    const size_t left = uncloseable - made_closeable;
    if (summary.kind == SummaryKind::dry_run) {
        append(out, "%s uncloseable: %zu would be made closeable, %zu would stay uncloseable.\n",
               records(uncloseable).c_str(), made_closeable, left);
    } else {
        append(out, "%s uncloseable: %zu made closeable, %zu left uncloseable.\n",
               records(uncloseable).c_str(), made_closeable, left);
    }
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
    std::fputs(summary_text(summary).c_str(), out);
    std::fflush(out);
}

}  // namespace zh
