#include "machine/far_memory.h"

namespace zm {

FarAddr FarMemory::map(const void* buffer, size_t size) {
    for (const Region& r : slots_) {
        if (r.base == buffer && r.size == size) return {r.seg, r.off};
    }
    // Round robin: an address stays valid for the next SLOTS mappings, far
    // longer than the one request it is made for.
    size_t slot = next_slot_;
    next_slot_ = (next_slot_ + 1) % SLOTS;
    slots_[slot] = Region{buffer, size, static_cast<uint16_t>(FIRST_SEGMENT + slot), 0, false};
    return {slots_[slot].seg, 0};
}

void FarMemory::map_fixed(FarAddr addr, const void* buffer, size_t size) {
    if (fixed_count_ == fixed_.size()) return;
    fixed_[fixed_count_++] = Region{buffer, size, addr.seg, addr.off, true};
}

const FarMemory::Region* FarMemory::find(FarAddr addr) const {
    for (size_t i = 0; i < fixed_count_; ++i) {
        const Region& r = fixed_[i];
        if (r.seg == addr.seg && addr.off >= r.off && size_t(addr.off - r.off) < r.size) return &r;
    }
    if (addr.seg >= FIRST_SEGMENT && addr.seg < FIRST_SEGMENT + SLOTS) {
        const Region& r = slots_[addr.seg - FIRST_SEGMENT];
        if (r.base && r.seg == addr.seg && addr.off < r.size) return &r;
    }
    return nullptr;
}

size_t FarMemory::available(FarAddr addr) const {
    const Region* r = find(addr);
    return r ? r->size - size_t(addr.off - r->off) : 0;
}

const uint8_t* FarMemory::resolve_const(FarAddr addr, size_t bytes) const {
    const Region* r = find(addr);
    if (!r || bytes > r->size - size_t(addr.off - r->off)) return nullptr;
    return static_cast<const uint8_t*>(r->base) + (addr.off - r->off);
}

uint8_t* FarMemory::resolve(FarAddr addr, size_t bytes) const {
    const Region* r = find(addr);
    if (!r || r->read_only) return nullptr;
    return const_cast<uint8_t*>(resolve_const(addr, bytes));
}

}  // namespace zm
