// The welcome box takes exactly what its parts allocate, no more, and gives
// it all back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "support/msgbox_fixture.h"
#include "ui/button.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace {

class MemoryTest : public zt::MsgBoxTest {};

TEST_F(MemoryTest, WelcomeBoxHighWaterIsTheSumOfItsParts) {
    ASSERT_EQ(run_welcome_box("Enter"), 0);

    // The window spans (104, 34)-(536, 166), plus the 6 x 4 shadow.
    const size_t background = (433 + 6 + 7) / 8 * (133 + 4) + 8;
    const size_t parts = MSG_FORMAT_SIZE + (std::strlen(zt::WELCOME_BUTTONS) + 1) + sizeof(Window) +
                         background + 2 * sizeof(ButtonData);
    const zm::HeapStats& heap = m().heap().stats();
    EXPECT_EQ(heap.high_water, parts);
    EXPECT_EQ(heap.bytes_in_use, 0u);
    EXPECT_EQ(heap.live_blocks, 0u);
    EXPECT_EQ(heap.allocations, 6u);
    std::printf("welcome box: heap high-water %zu bytes, its parts %zu bytes\n", heap.high_water,
                parts);
}

}  // namespace
