// What the executables do with the descriptors they are given and the ones
// they open: a closed standard stream never becomes a file of the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"

namespace {

using ::testing::StartsWith;
using zt::e2e::filer_and_memo;
using zt::e2e::ScratchDrive;

// The keys run out while the data file is open (at the question) or the
// trace is, so each run ends with the machine's message on the error stream.
zt::ProcessResult run_out_of_keys(const char* exe, const ScratchDrive& drive, const char* keys,
                                  const std::vector<std::string>& extra,
                                  const std::vector<int>& closed) {
    std::vector<std::string> args = {"--display",           "none",   "--drive-c",
                                     drive.root().string(), "--keys", keys};
    args.insert(args.end(), extra.begin(), extra.end());
    zt::ProcessOptions options;
    options.closed_fds = closed;
    return zt::run_process(exe, args, options);
}

TEST(EndToEndDescriptors, ClosedStandardStreamsChangeNothingInTheFiles) {
    const std::vector<std::vector<int>> closed_sets = {{}, {0}, {1}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closed_sets) {
        SCOPED_TRACE("closed: " + ::testing::PrintToString(closed));
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        EXPECT_EQ(run_out_of_keys(ZEBFIX_EXE, drive, "Enter", {}, closed).exit_code, 65);
        EXPECT_EQ(drive.read(), filer_and_memo().bytes());

        // inputbox opens no data file: its trace is the file at risk.
        const std::string trace = (drive.root() / "trace.txt").string();
        EXPECT_EQ(
            run_out_of_keys(INPUTBOX_EXE, drive, "Enter", {"--trace", trace}, closed).exit_code,
            65);
        const std::vector<std::string> lines = zt::e2e::lines_of(zt::e2e::read_file_text(trace));
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) EXPECT_THAT(line, StartsWith("INT=")) << line;
    }
}

}  // namespace
