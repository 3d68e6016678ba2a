// Far addresses: host buffers of known size seen as segment:offset pairs.
// A service reaches a buffer only through the address it was given and only
// within the buffer's size, so it can never touch memory outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace zm {

class FarMemory {
public:
    // Maps a buffer; the same buffer and size give the same address.
    FarAddr map(const void* buffer, size_t size);
    // The host address of `bytes` bytes at addr, or null when they do not lie
    // wholly inside one mapped buffer.
    uint8_t* resolve(FarAddr addr, size_t bytes) const;
    // The bytes from addr to the end of its buffer; empty when addr lies in
    // no mapped buffer.
    std::span<uint8_t> bytes_from(FarAddr addr) const;

private:
    // Each mapping gets a segment of its own, at offset 0.
    static constexpr uint16_t FIRST_SEGMENT = 0x2000;
    static constexpr size_t SLOTS = 256;

    struct Region {
        const void* base = nullptr;
        size_t size = 0;
    };

    // Which slot holds a buffer and size: an open-addressed table of slot
    // numbers + 1 (0 empty), so that a buffer not mapped yet is known as
    // such without comparing it with every slot.
    static constexpr size_t INDEX_SIZE = 2 * SLOTS;
    static size_t home(const void* base, size_t size);
    void index_insert(size_t slot);
    void index_erase(size_t slot);

    std::array<Region, SLOTS> slots_{};
    std::array<uint16_t, INDEX_SIZE> index_{};
    size_t next_slot_ = 0;
};

// Inline: every request that passes a buffer asks for it.
inline std::span<uint8_t> FarMemory::bytes_from(FarAddr addr) const {
    if (addr.seg < FIRST_SEGMENT || addr.seg >= FIRST_SEGMENT + SLOTS) return {};
    const Region& r = slots_[addr.seg - FIRST_SEGMENT];
    if (!r.base || addr.off >= r.size) return {};
    // The program hands its buffers over as const; the services that write
    // (get image) write into buffers the program made for them.
    return {static_cast<uint8_t*>(const_cast<void*>(r.base)) + addr.off, r.size - addr.off};
}

inline uint8_t* FarMemory::resolve(FarAddr addr, size_t bytes) const {
    const std::span<uint8_t> available = bytes_from(addr);
    return bytes <= available.size() ? available.data() : nullptr;
}

}  // namespace zm
