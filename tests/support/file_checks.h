// Checks that a data file changed only the way a patch run may change it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zt {

// After may differ from before only by bit 4 of the flags word of records
// cleared, and those records must be a prefix (in file order) of the
// uncloseable ones: records are patched strictly in order. The layout is
// written out here rather than taken from the program, so that the check
// stands on its own.
inline ::testing::AssertionResult changed_only_in_order(const std::vector<uint8_t>& before,
                                                        const std::vector<uint8_t>& after) {
    constexpr size_t HEADER_BYTES = 4;
    constexpr size_t RECORD_BYTES = 115;
    constexpr size_t FLAGS_LOW_BYTE = 6;  // of a record
    constexpr uint8_t UNCLOSEABLE = 0x10;
    if (before.size() != after.size())
        return ::testing::AssertionFailure()
               << "size " << before.size() << " became " << after.size();
    bool gap = false;  // an uncloseable record was left as it was
    for (size_t i = 0; i < before.size(); ++i) {
        bool flags_low = i >= HEADER_BYTES && (i - HEADER_BYTES) % RECORD_BYTES == FLAGS_LOW_BYTE;
        if (flags_low && (before[i] & UNCLOSEABLE)) {
            if (after[i] == before[i]) {
                gap = true;
                continue;
            }
            if (after[i] != (before[i] & ~UNCLOSEABLE))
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
