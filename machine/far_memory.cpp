#include "machine/far_memory.h"

#include <cstdint>

namespace zm {

size_t FarMemory::home(const void* base, size_t size) {
    const uint64_t key = reinterpret_cast<uintptr_t>(base) ^ (uint64_t{size} << 40);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 55) % INDEX_SIZE;
}

void FarMemory::index_insert(size_t slot) {
    size_t i = home(slots_[slot].base, slots_[slot].size);
    while (index_[i] != 0) i = (i + 1) % INDEX_SIZE;
    index_[i] = static_cast<uint16_t>(slot + 1);
}

void FarMemory::index_erase(size_t slot) {
    size_t i = home(slots_[slot].base, slots_[slot].size);
    while (index_[i] != slot + 1) i = (i + 1) % INDEX_SIZE;
    // Linear probing's deletion: later entries of the run that could have
    // sat here move up, so every search still finds its entry.
    for (size_t next = (i + 1) % INDEX_SIZE; index_[next] != 0; next = (next + 1) % INDEX_SIZE) {
        const Region& r = slots_[index_[next] - 1];
        const size_t h = home(r.base, r.size);
        // Movable when its home does not lie cyclically in (i, next].
        const bool stays = i <= next ? (h > i && h <= next) : (h > i || h <= next);
        if (stays) continue;
        index_[i] = index_[next];
        i = next;
    }
    index_[i] = 0;
}

FarAddr FarMemory::map(const void* buffer, size_t size) {
    auto address = [](size_t slot) {
        return FarAddr{static_cast<uint16_t>(FIRST_SEGMENT + slot), 0};
    };
    if (buffer) {
        // The index holds every slot with a buffer, and a buffer and size
        // lie in at most one slot.
        for (size_t i = home(buffer, size); index_[i] != 0; i = (i + 1) % INDEX_SIZE) {
            const size_t slot = index_[i] - 1u;
            if (slots_[slot].base == buffer && slots_[slot].size == size) return address(slot);
        }
    } else {
        // No buffer: the first slot that matches, unused ones included.
        for (size_t slot = 0; slot < SLOTS; ++slot)
            if (!slots_[slot].base && slots_[slot].size == size) return address(slot);
    }
    // Round robin: an address stays valid for the next SLOTS mappings,
    // far longer than the one request it is made for.
    const size_t slot = next_slot_;
    next_slot_ = (next_slot_ + 1) % SLOTS;
    if (slots_[slot].base) index_erase(slot);
    slots_[slot] = Region{buffer, size};
    if (buffer) index_insert(slot);
    return address(slot);
}

}  // namespace zm
