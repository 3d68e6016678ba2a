/*
 * Writes the states before and after a run as a table, one row per record of before, matched by
 * position in after. A first pass finds the width of the name column and a second prints with it;
 * a change in either direction gets the mark.
 */
#include "host/records_table.h"

#include <algorithm>
#include <cstdio>

namespace zh {

namespace {

const char* state(bool uncloseable) { return uncloseable ? "uncloseable" : "closeable"; }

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

std::string records_table(const AppmgrContents& before, const AppmgrContents& after) {
    size_t name_width = 4;
    for (const AppEntry& entry : before.records)
        name_width = std::max(name_width, printable_name(entry.name).size());
    const int width = static_cast<int>(name_width);

    std::string out;
    append(out, "Index  %-*s  Before       After\n", width, "Name");
    for (size_t i = 0; i < before.records.size(); ++i) {
        const AppEntry& was = before.records[i];
        // A record that after does not hold counts as unchanged, so it gets no mark.
        const bool now =
            i < after.records.size() ? after.records[i].uncloseable() : was.uncloseable();
        // The 11 in the format is the length of the longer state, "uncloseable".
        append(out, "%5d  %-*s  %-11s  ", was.index, width, printable_name(was.name).c_str(),
               state(was.uncloseable()));
        if (now != was.uncloseable()) {
            append(out, "%-11s  (patched)\n", state(now));
        } else {
            append(out, "%s\n", state(now));
        }
    }
    return out;
}

}  // namespace zh
