// Crash sweep: the real executable killed with SIGKILL at many points of a
// long patch run, also in the middle of a record write. Afterwards every
// record is exactly as before or exactly patched, patched records come in
// file order, and no other byte has changed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/e2e_data.h"
#include "support/file_checks.h"
#include "support/process.h"

namespace {

using zt::e2e::DataFile;
using zt::e2e::ScratchDrive;

constexpr int RECORDS = 120;

DataFile long_file() {
    DataFile data;
    for (int i = 0; i < RECORDS; ++i) {
        // Every third record is closeable already; others keep more bits.
        data.app("Application " + std::to_string(i), i % 3 == 1 ? 0x0001 : 0x0013);
    }
    return data;
}

std::vector<std::string> patch_args(const ScratchDrive& drive) {
    std::string keys;
    for (int i = 0; i < RECORDS + 3; ++i) keys += "Enter ";
    return {"--display", "none", "--drive-c", drive.root().string(), "--keys", keys};
}

// Killed by the file layer after n bytes written: record writes are 115
// bytes, so most budgets end inside one.
TEST(CrashSweep, KilledMidWriteLeavesWholeRecords) {
    const DataFile data = long_file();
    const std::vector<uint8_t> original = data.bytes();
    int killed = 0;
    for (size_t budget : {0, 1, 6, 7, 57, 114, 115, 116, 300, 1000, 2345, 4000, 6000, 9100}) {
        SCOPED_TRACE("crash after " + std::to_string(budget) + " bytes");
        ScratchDrive drive;
        drive.write_appmgr(original);
        auto args = patch_args(drive);
        args.insert(args.end(), {"--crash-after-bytes", std::to_string(budget)});
        zt::ProcessResult r = zt::run_process(ZEBFIX_EXE, args);
        ASSERT_TRUE(r.exit_code == 128 + SIGKILL || r.exit_code == 0) << r.err;
        killed += r.exit_code == 128 + SIGKILL;
        EXPECT_TRUE(zt::changed_only_in_order(original, drive.read()));
    }
    EXPECT_GT(killed, 10);
}

// Killed from outside at spread-out moments of the run.
TEST(CrashSweep, KilledAtAnyMomentLeavesWholeRecords) {
    const DataFile data = long_file();
    const std::vector<uint8_t> original = data.bytes();

    // How long a whole run takes here, to spread the kills over it.
    ScratchDrive probe;
    probe.write_appmgr(original);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(zt::run_process(ZEBFIX_EXE, patch_args(probe)).exit_code, 0);
    auto whole = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(probe.read(), data.patched([] {
        std::vector<int> all;
        for (int i = 0; i < RECORDS; ++i)
            if (i % 3 != 1) all.push_back(i);
        return all;
    }()));

    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        ScratchDrive drive;
        drive.write_appmgr(original);
        zt::ChildProcess child;
        ASSERT_TRUE(child.start(ZEBFIX_EXE, patch_args(drive), {}));
        std::this_thread::sleep_for(whole * k / 12);
        child.send_signal(SIGKILL);
        child.wait(std::chrono::seconds(10));
        EXPECT_TRUE(zt::changed_only_in_order(original, drive.read()));
    }
}

}  // namespace
