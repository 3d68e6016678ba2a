// The closing line of --list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/list.h"

namespace {

// Builds records that all carry the same flags. Indexes start at 0 but names at 1, so record 0 is
// App1.
std::vector<zh::AppEntry> apps(int count, uint16_t flags) {
    std::vector<zh::AppEntry> records;
    for (int i = 0; i < count; ++i)
        records.push_back(zh::AppEntry{i, flags, "App" + std::to_string(i + 1)});
    return records;
}

// Bit 0x0010 marks a record as uncloseable. The wording follows the count: "1 record" but "0
// records", and no parentheses when there is nothing to name.
TEST(ListSummary, CountsAndNamesTheUncloseable) {
    struct Case {
        std::vector<zh::AppEntry> records;
        std::string line;
    };
    std::vector<zh::AppEntry> mixed = apps(3, 0x0001);
    // Keeps bit 0x0001, which the other two also have, so only the added 0x0010 can single out
    // App2.
    mixed[1].flags = 0x0011;
    const std::vector<Case> cases = {
        {{}, "0 records, 0 uncloseable"},
        {apps(1, 0x0010), "1 record, 1 uncloseable (App1)"},
        {mixed, "3 records, 1 uncloseable (App2)"},
        // A long list is cut after eight names.
        {apps(10, 0x0010),
         "10 records, 10 uncloseable (App1, App2, App3, App4, App5, App6, App7, App8 and 2 more)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(zh::list_summary(c.records), c.line);
    }
}

}  // namespace
