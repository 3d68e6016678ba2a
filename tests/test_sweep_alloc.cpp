// Allocation failure sweep: the whole program run once with allocation N
// failing, for every N the run makes, once transiently and once from N on.
// Each run ends the way the failing part defines, with no crash, no leak on
// a normal end, and the data file either untouched or patched in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

#include "gfx/lib.h"
#include "support/file_checks.h"
#include "support/sweep_fixture.h"
#include "ui/msgbox.h"

namespace {

class AllocationSweep : public zt::SweepTest {
protected:
    zt::e2e::DataFile data = zt::e2e::DataFile()
                                 .app("Filer", 0x0011)
                                 .app("Memo", 0x0002)
                                 .app("Phone Book", 0x0010)
                                 .app("Lotus 1-2-3", 0x0030);
    std::vector<uint8_t> original = data.bytes();

    struct Outcome {
        int status;
        std::string error;
        size_t allocations;
        size_t live_blocks;
    };

    Outcome run_patch(size_t fail_at, bool persistent) {
        Run run = SweepTest::run_patch(
            original, [&](zm::Machine& machine) { machine.heap().fail_at(fail_at, persistent); });
        return {run.status, run.error, m().heap().stats().allocations,
                m().heap().stats().live_blocks};
    }
};

TEST_F(AllocationSweep, PatchRunSurvivesEveryFailingAllocation) {
    Outcome clean = run_patch(0, false);
    ASSERT_EQ(clean.status, 0) << clean.error;
    ASSERT_EQ(clean.live_blocks, 0u);
    ASSERT_EQ(drive.read(), data.patched({0, 2, 3}));

    size_t runs = 0;
    for (bool persistent : {false, true}) {
        for (size_t n = 1; n <= clean.allocations; ++n, ++runs) {
            SCOPED_TRACE("allocation " + std::to_string(n) + (persistent ? " on" : " only"));
            Outcome o = run_patch(n, persistent);
            if (o.status == 1) {
                EXPECT_EQ(o.error, "Fatal error: Out of memory\n");
            } else {
                EXPECT_EQ(o.status, 0) << o.error;
                EXPECT_EQ(o.error, "");
                EXPECT_EQ(o.live_blocks, 0u) << "leak after a normal end";
            }
            EXPECT_TRUE(zt::changed_only_in_order(original, drive.read()));
        }
    }
    RecordProperty("runs", static_cast<int>(runs));
    std::printf("allocation sweep of the patch run: %zu runs over %zu allocations\n", runs,
                clean.allocations);
}

// The example input box with each of its allocations failing in turn: the
// box must come back with the result that the missing block leaves, or end
// with "Out of memory" when the window cannot be had.
TEST_F(AllocationSweep, InputBoxSurvivesEveryFailingAllocation) {
    auto run_box = [&](size_t fail_at, bool persistent) {
        make_machine();
        m().keep_trace(false);
        m().capture_stderr();
        keys("\"Ann\" Enter Enter F10");
        m().heap().fail_at(fail_at, persistent);
        char text[64] = "unchanged";
        int16_t result = -100;
        auto status = m().run([&] {
            lib_init(1);
            result =
                msg_box(" Input ", "| Please type your name: | |Name: |", text, " OK | Cancel ");
        });
        return std::tuple{status, result, std::string(text), m().captured_stderr(),
                          m().heap().stats()};
    };
    auto [status, result, text, error, stats] = run_box(0, false);
    ASSERT_FALSE(status) << error;
    ASSERT_EQ(result, 1);
    ASSERT_EQ(text, "Ann");

    struct Expected {
        const char* block;
        std::optional<int> status;
        int16_t result;
        const char* text;
    };
    const char* out_of_memory = "Fatal error: Out of memory\n";
    // In the order the box takes them. Without the formatting buffer the field
    // is still there, empty; without buttons Enter stays in the field and F10
    // ends; a control without its record leaves a dialog without items, which
    // Enter ends, and the caller's buffer is not touched.
    // clang-format off
    const Expected once[] = {
        {"formatting buffer",   {}, 1,  "Ann"},
        {"button copy",         {}, -1, "Ann"},
        {"field record",        {}, -1, "unchanged"},
        {"field text",          {}, -1, "unchanged"},
        {"first button",        {}, -1, "unchanged"},
        {"second button",       {}, -1, "unchanged"},
        {"window record",       1,  0,  "unchanged"},
        {"window background",   1,  0,  "unchanged"},
    };
    // clang-format on
    ASSERT_EQ(stats.allocations, std::size(once));

    size_t runs = 0;
    for (bool persistent : {false, true}) {
        for (size_t n = 1; n <= std::size(once); ++n, ++runs) {
            const Expected& e = once[n - 1];
            SCOPED_TRACE(std::string(e.block) + (persistent ? " and every one after" : " only"));
            auto [st, res, txt, err, heap] = run_box(n, persistent);
            // Failing from n on, the window fails too.
            if (persistent || e.status) {
                EXPECT_EQ(st, 1);
                EXPECT_EQ(err, out_of_memory);
                EXPECT_EQ(txt, "unchanged");
            } else {
                EXPECT_FALSE(st) << err;
                EXPECT_EQ(res, e.result);
                EXPECT_EQ(txt, e.text);
                EXPECT_EQ(heap.bytes_in_use, 0u) << "leak";
            }
        }
    }
    std::printf("allocation sweep of the input box: %zu runs over %zu allocations\n", runs,
                std::size(once));
}

}  // namespace
