// The machine's heap: counted, with fault injection for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/fault_plan.h"

namespace zm {

struct HeapStats {
    size_t bytes_in_use = 0;
    size_t high_water = 0;
    size_t allocations = 0;  // successful and failed requests, counted from 1
    size_t live_blocks = 0;
};

class Heap {
public:
    ~Heap();
    void* alloc(size_t size);
    // Releases a block this heap gave out; null releases nothing. A pointer
    // it never gave out is a fault in the program and aborts.
    void release(void* block);
    const HeapStats& stats() const { return stats_; }
    // Allocation number n (counted from 1) fails; with persistent, every
    // allocation from n on fails. 0 turns failures off.
    void fail_at(size_t n, bool persistent = false);
    // The size of a live block, 0 if the pointer is not one.
    size_t block_size(const void* block) const;

private:
    struct Block {
        void* address;
        size_t size;
    };
    // The live blocks in the order they were made. The program holds a
    // handful at a time and frees the newest first, so a search from the
    // end is short and a hash table's nodes would cost more.
    std::vector<Block> blocks_;
    // Where block lives in blocks_, or blocks_.end().
    std::vector<Block>::const_iterator find(const void* block) const;
    HeapStats stats_;
    FaultPlan faults_;
};

}  // namespace zm
