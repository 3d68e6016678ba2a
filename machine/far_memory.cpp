#include "machine/far_memory.h"

namespace zm {

FarAddr FarMemory::map(const void* buffer, size_t size) {
    size_t slot = 0;
    while (slot < SLOTS && (slots_[slot].base != buffer || slots_[slot].size != size)) ++slot;
    if (slot == SLOTS) {
        // Round robin: an address stays valid for the next SLOTS mappings,
        // far longer than the one request it is made for.
        slot = next_slot_;
        next_slot_ = (next_slot_ + 1) % SLOTS;
        slots_[slot] = Region{buffer, size};
    }
    return {static_cast<uint16_t>(FIRST_SEGMENT + slot), 0};
}

std::span<uint8_t> FarMemory::bytes_from(FarAddr addr) const {
    if (addr.seg < FIRST_SEGMENT || addr.seg >= FIRST_SEGMENT + SLOTS) return {};
    const Region& r = slots_[addr.seg - FIRST_SEGMENT];
    if (!r.base || addr.off >= r.size) return {};
    // The program hands its buffers over as const; the services that write
    // (get image) write into buffers the program made for them.
    return {static_cast<uint8_t*>(const_cast<void*>(r.base)) + addr.off, r.size - addr.off};
}

uint8_t* FarMemory::resolve(FarAddr addr, size_t bytes) const {
    const std::span<uint8_t> available = bytes_from(addr);
    return bytes <= available.size() ? available.data() : nullptr;
}

}  // namespace zm
