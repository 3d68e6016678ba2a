// Fault injection shared by the heap and the file layer: which operations,
// counted from 1, are to fail.
#pragma once

#include <cstddef>

namespace zm {

struct FaultPlan {
    size_t from = 0;          // 0: none fails
    bool persistent = false;  // every one from `from` on, not just that one

    bool active() const { return from != 0; }
    bool fails(size_t n) const { return active() && (persistent ? n >= from : n == from); }
};

}  // namespace zm
