// Far addresses: a buffer and size get the same address while their slot
// lasts, a new one takes the next slot round robin, and each address
// reaches its own buffer only. The index that finds a mapped buffer must
// answer as a search of every slot in order does.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "machine/far_memory.h"

namespace {

// The plain model: the first slot holding buffer and size, else the next
// slot in turn. Slots start empty (no buffer, size 0).
class SlotModel {
public:
    FarAddr map(const void* buffer, size_t size) {
        size_t slot = 0;
        while (slot < SLOTS && (slots_[slot].first != buffer || slots_[slot].second != size))
            ++slot;
        if (slot == SLOTS) {
            slot = next_;
            next_ = (next_ + 1) % SLOTS;
            slots_[slot] = {buffer, size};
        }
        return {static_cast<uint16_t>(0x2000 + slot), 0};
    }

private:
    static constexpr size_t SLOTS = 256;
    std::array<std::pair<const void*, size_t>, SLOTS> slots_{};
    size_t next_ = 0;
};

TEST(FarMemory, AddressesAreThoseOfASearchOfEverySlot) {
    // Few buffers and sizes, so that mappings repeat, old ones come back
    // after their slot was taken, and the table's runs collide and shift.
    std::vector<uint8_t> buffers(600);
    std::mt19937 random(27);
    zm::FarMemory memory;
    SlotModel model;
    for (int i = 0; i < 200000; ++i) {
        const size_t index = random() % 400;
        // Now and then no buffer at all, which matches the unused slots.
        const uint8_t* buffer = index < 4 ? nullptr : &buffers[index];
        const size_t size = random() % 3 + (index < 2 ? 0 : 1);
        const FarAddr got = memory.map(buffer, size);
        const FarAddr expected = model.map(buffer, size);
        ASSERT_EQ(got.seg, expected.seg) << "mapping " << i;
        ASSERT_EQ(got.off, expected.off);
        if (buffer) {
            ASSERT_EQ(memory.resolve(got, size), buffer);
            ASSERT_EQ(memory.resolve(got, size + 1), nullptr);
        }
    }
}

}  // namespace
