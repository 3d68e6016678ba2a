// Far addresses: host buffers of known size seen as segment:offset pairs.
// A service resolves a pair back only together with the number of bytes it
// wants to touch, so it can never reach outside the buffer it was given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace zm {

class FarMemory {
public:
    static constexpr uint16_t FIRST_SEGMENT = 0x2000;
    static constexpr size_t SLOTS = 256;

    // Maps a buffer; the same buffer and size give the same address.
    FarAddr map(const void* buffer, size_t size);
    // Maps a read-only region at a fixed address (fonts live here).
    void map_fixed(FarAddr addr, const void* buffer, size_t size);
    // The host address of `bytes` bytes at addr, or null when they do not lie
    // wholly inside one mapped buffer.
    uint8_t* resolve(FarAddr addr, size_t bytes) const;
    const uint8_t* resolve_const(FarAddr addr, size_t bytes) const;
    // How many bytes from addr lie inside its buffer (0 when unmapped).
    size_t available(FarAddr addr) const;

private:
    struct Region {
        const void* base = nullptr;
        size_t size = 0;
        uint16_t seg = 0;
        uint16_t off = 0;
        bool read_only = false;
    };
    const Region* find(FarAddr addr) const;

    std::array<Region, SLOTS> slots_{};
    size_t next_slot_ = 0;
    std::array<Region, 4> fixed_{};
    size_t fixed_count_ = 0;
};

}  // namespace zm
