// Checks that a data file changed only the way a patch run may change it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zt {

// After may differ from before only by bit 4 of the flags word of records
// cleared, and those records must be a prefix (in file order) of the
// uncloseable ones: records are patched strictly in order.
inline ::testing::AssertionResult changed_only_in_order(const std::vector<uint8_t>& before,
                                                        const std::vector<uint8_t>& after) {
    if (before.size() != after.size())
        return ::testing::AssertionFailure() << "size " << before.size() << " became " << after.size();
    bool gap = false;  // an uncloseable record was left as it was
    for (size_t i = 0; i < before.size(); ++i) {
        bool flags_low = i >= 4 && (i - 4) % 115 == 6;
        if (flags_low && (before[i] & 0x10)) {
            if (after[i] == before[i]) {
                gap = true;
                continue;
            }
            if (after[i] != (before[i] & ~0x10))
                return ::testing::AssertionFailure() << "flags byte at " << i << " garbled";
            if (gap)
                return ::testing::AssertionFailure()
                       << "record at " << i << " patched after an unpatched one";
            continue;
        }
        if (after[i] != before[i])
            return ::testing::AssertionFailure() << "byte " << i << " changed";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zt
