/*
 * Hands out malloc blocks and lists each with its requested size; release, block_size and the
 * destructor all work from that list, and the byte and block counts change along with it.
 */
#include "machine/heap.h"

#include <cstdio>
#include <cstdlib>

namespace zm {

Heap::~Heap() {
    for (const Block& block : blocks_) std::free(block.address);
}

void* Heap::alloc(size_t size) {
    if (faults_.fails(++stats_.allocations)) return nullptr;
    // A zero-byte request still gets a block of its own, as malloc(0) may.
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    // Records the size asked for, so a zero-byte block adds nothing to bytes_in_use and block_size
    // answers 0 for it.
    blocks_.push_back({block, size});
    stats_.bytes_in_use += size;
    ++stats_.live_blocks;
    if (stats_.bytes_in_use > stats_.high_water) stats_.high_water = stats_.bytes_in_use;
    return block;
}

std::vector<Heap::Block>::const_iterator Heap::find(const void* block) const {
    // Steps back before reading, since end() is no element.
    for (auto it = blocks_.end(); it != blocks_.begin();) {
        --it;
        if (it->address == block) return it;
    }
    return blocks_.end();
}

void Heap::release(void* block) {
    if (!block) return;
    const auto found = find(block);
    if (found == blocks_.end()) {
        std::fprintf(stderr, "machine: release of a block the heap never gave out\n");
        std::abort();
    }
    // The size is read before the erase, which invalidates found.
    stats_.bytes_in_use -= found->size;
    --stats_.live_blocks;
    blocks_.erase(found);
    std::free(block);
}

void Heap::fail_at(size_t n, bool persistent) { faults_ = {n, persistent}; }

size_t Heap::block_size(const void* block) const {
    const auto found = find(block);
    return found == blocks_.end() ? 0 : found->size;
}

}  // namespace zm
