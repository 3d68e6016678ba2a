// What the executables do with the descriptors they are given and the ones
// they open: a closed standard stream never becomes a file of the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"

namespace {

using ::testing::HasSubstr;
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

namespace {

// The open-files limit, swept from a few descriptors up: the least limit a
// run goes through with is the one its refusal asks for. With one fewer it
// refuses before anything is written, naming ulimit -n with numbers that
// agree (the limit set, and what is open plus what the run needs), whatever
// the run opens on the way (a lone file, screenshots, the resident
// graphics program).
TEST(EndToEndDescriptors, ARunNeedsExactlyTheDescriptorsItAsksFor) {
#ifdef ZEBFIX_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
    const std::string prlimit = zt::find_program("prlimit");
    if (prlimit.empty()) GTEST_SKIP() << "no prlimit";
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after the common ones; DRIVE is the drive's root
    };
    const Case cases[] = {
        {"--drive-c", {"--drive-c", "DRIVE"}},
        {"--file", {"--file", "DRIVE/_DAT/APPMGR.DAT"}},
        {"--no-backup", {"--drive-c", "DRIVE", "--no-backup"}},
        {"--dry-run", {"--drive-c", "DRIVE", "--dry-run"}},
        {"--list", {"--drive-c", "DRIVE", "--list"}},
        {"--screenshots", {"--drive-c", "DRIVE", "--screenshots", "DRIVE/shots"}},
        {"--graphics tsr", {"--drive-c", "DRIVE", "--graphics", "tsr"}},
    };
    const std::regex asks(
        "the open-files limit \\(ulimit -n\\) of ([0-9]+) leaves too few for the run: ([0-9]+) "
        "are open and it needs ([0-9]+) more");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool reads_only = c.args.back() == "--dry-run" || c.args.back() == "--list";
        std::optional<int> least;
        std::string refused_below;  // the refusal at one fewer than the least
        for (int limit = 4; limit <= 24 && !least; ++limit) {
            SCOPED_TRACE(limit);
            ScratchDrive drive;
            drive.write_appmgr(filer_and_memo().bytes());
            // The resident program: a host binary, which needs nothing of
            // zebfix's descriptors.
            std::filesystem::copy_file("/bin/true", drive.root() / "CGA.COM");
            std::vector<std::string> args = {"--nofile=" + std::to_string(limit), ZEBFIX_EXE,
                                             "--display", "none", "--yes"};
            for (const std::string& arg : c.args)
                args.push_back(arg.rfind("DRIVE", 0) == 0 ? drive.root().string() + arg.substr(5)
                                                          : arg);
            zt::ProcessOptions options;
            options.env["CGAGRAPH"] = "C:\\CGA";
            const zt::ProcessResult run = zt::run_process(prlimit, args, options);
            if (run.exit_code == 127) continue;  // the loader could not start zebfix
            if (run.exit_code == 0) {
                least = limit;
                EXPECT_EQ(drive.read(),
                          reads_only ? filer_and_memo().bytes() : filer_and_memo().patched({0}));
                break;
            }
            EXPECT_EQ(run.exit_code, 70) << run.err;
            EXPECT_THAT(run.err, HasSubstr("ulimit -n")) << run.err;
            EXPECT_EQ(drive.read(), filer_and_memo().bytes());
            EXPECT_FALSE(std::filesystem::exists(drive.root() / "_DAT" / "APPMGR.BAK"));
            refused_below = run.err;
        }
        ASSERT_TRUE(least) << "no limit up to 24 let the run through";
        std::smatch figures;
        ASSERT_TRUE(std::regex_search(refused_below, figures, asks)) << refused_below;
        EXPECT_EQ(std::stoi(figures[1]), *least - 1);
        EXPECT_EQ(std::stoi(figures[2]) + std::stoi(figures[3]), *least) << refused_below;
    }
}

}  // namespace
