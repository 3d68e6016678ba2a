// The backup as a disk or file system that lets it down would leave it: a
// copy that does not read back as the file's bytes stops the run before the
// program starts; a run that writes nothing never names, and so never
// removes, a file, whatever another process renames in the folder meanwhile;
// a file that takes the backup's name during the run is left alone. Each
// also where the file system has no links (a preloaded shim plays FAT's).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"
#include "support/terminal_run.h"

namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using zt::e2e::filer_and_memo;
using zt::e2e::FileTree;
using zt::e2e::ScratchDrive;

// The environment that preloads the shim with the faults chosen (see
// tests/preload/backup_faults.cpp), as NAME=value entries; none: no shim.
// The sanitizers' runtime, which wants to be loaded first, is told to let
// the shim come before it.
std::vector<std::string> fault_env(const std::string& faults) {
    if (faults.empty()) return {};
    return {std::string("LD_PRELOAD=") + BACKUP_FAULTS_SHIM, "ZEBFIX_BACKUP_FAULT=" + faults,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::map<std::string, std::optional<std::string>> with_faults(const std::string& faults) {
    std::map<std::string, std::optional<std::string>> env;
    for (const std::string& entry : fault_env(faults)) {
        const size_t equals = entry.find('=');
        env[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return env;
}

zt::ProcessResult patch(const ScratchDrive& drive, const std::string& keys,
                        const std::string& faults) {
    zt::ProcessOptions options;
    options.env = with_faults(faults);
    options.timeout = std::chrono::seconds(20);
    return zt::run_process(
        ZEBFIX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--keys", keys},
        options);
}

TEST(EndToEndBackupCopy, ACopyThatDoesNotReadBackStopsTheRunBeforeTheProgram) {
    struct Case {
        const char* faults;
        const char* says;
    };
    const Case cases[] = {
        {"garble",
         "did not read back as written (its bytes differ from the file's from offset "
         "117); it was never named, so nothing is left in "},
        {"short",
         "did not read back as written (it holds 134 bytes of the file's 234); it was "
         "never named, so nothing is left in "},
        {"nolinks,garble",
         "did not read back as written (its bytes differ from the file's from "
         "offset 117); it was removed"},
        {"nolinks,short",
         "did not read back as written (it holds 134 bytes of the file's 234); "
         "it was removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        const zt::ProcessResult run = patch(drive, "Enter Enter Enter", c.faults);
        EXPECT_EQ(run.exit_code, 70);
        EXPECT_THAT(run.err, HasSubstr("zebfix: the backup is not sound, so the run did not "
                                       "start: the copy written for " +
                                       (drive.root() / "_DAT" / "APPMGR.BAK").string()));
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(run.out, "") << "the program ran";
        EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT"),
                  (FileTree{{"APPMGR.DAT", filer_and_memo().bytes()}}));
    }
    // Without links, but on a sound disk, the copy waits under a hidden name
    // and takes the backup's at the first write.
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    const zt::ProcessResult run = patch(drive, "Enter Enter Enter", "nolinks");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Backup: " + (drive.root() / "_DAT" / "APPMGR.BAK").string()));
    EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT"),
              (FileTree{{"APPMGR.DAT", filer_and_memo().patched({0})},
                        {"APPMGR.BAK", filer_and_memo().bytes()}}));
}

// Another process exchanging names in _DAT while runs that change nothing
// run (Abort; every record declined): the backup names with other files'
// (renameat2 RENAME_EXCHANGE), and a file moved under the next backup name
// and back. No run ever names or removes a file, so every file
// is still there with its bytes, under one of those names.
TEST(EndToEndBackupCopy, NamesExchangedMeanwhileLoseNoFile) {
    for (const std::string faults : {"", "nolinks"}) {
        SCOPED_TRACE(faults.empty() ? "copies without a name" : "no links: hidden copies");
        ScratchDrive drive;
        const fs::path dat = drive.root() / "_DAT";
        drive.write_appmgr(filer_and_memo().bytes());
        drive.write_appmgr(zt::e2e::DataFile().app("Old", 0x0019).bytes(), "_DAT/APPMGR.BAK");
        drive.write_appmgr({'k', 'e', 'e', 'p'}, "_DAT/KEEP.TXT");
        drive.write_appmgr({'o', 't', 'h', 'e', 'r'}, "_DAT/OTHER.TXT");
        FileTree before = zt::e2e::files_of(dat);

        const pid_t exchanger = fork();
        ASSERT_GE(exchanger, 0);
        if (exchanger == 0) {
            // Only system calls here: the test process has threads.
            const int dir = open(dat.c_str(), O_RDONLY | O_DIRECTORY);
            for (;;) {
                syscall(SYS_renameat2, dir, "APPMGR.BAK", dir, "KEEP.TXT", RENAME_EXCHANGE);
                syscall(SYS_renameat2, dir, "APPMGR.B01", dir, "OTHER.TXT", RENAME_EXCHANGE);
                syscall(SYS_renameat2, dir, "OTHER.TXT", dir, "APPMGR.B01", RENAME_NOREPLACE);
                syscall(SYS_renameat2, dir, "APPMGR.B01", dir, "OTHER.TXT", RENAME_NOREPLACE);
            }
        }
        for (int run = 0; run < 40; ++run) {
            const zt::ProcessResult result =
                patch(drive, run % 2 ? "Tab Enter" : "Enter Tab Enter Enter Enter", faults);
            EXPECT_EQ(result.exit_code, run % 2 ? 2 : 0) << result.err;
        }
        kill(exchanger, SIGKILL);
        waitpid(exchanger, nullptr, 0);

        // The same bytes under the names they can have been moved to.
        const FileTree after = zt::e2e::files_of(dat);
        const auto contents = [](const FileTree& tree) {
            std::vector<std::vector<uint8_t>> bytes;
            for (const auto& [name, held] : tree) bytes.push_back(held);
            std::sort(bytes.begin(), bytes.end());
            return bytes;
        };
        EXPECT_EQ(contents(after), contents(before));
        for (const auto& [name, held] : after)
            EXPECT_THAT((std::vector<std::string>{"APPMGR.DAT", "APPMGR.BAK", "APPMGR.B01",
                                                  "KEEP.TXT", "OTHER.TXT"}),
                        ::testing::Contains(name));
        EXPECT_EQ(after.at("APPMGR.DAT"), filer_and_memo().bytes());
    }
}

// A file put under the name the backup is to get while the run waits in
// its welcome box: a run that then writes nothing leaves it as it is; one
// that patches takes the next free name and never replaces it, also where
// the file system has no links.
TEST(EndToEndBackupCopy, AFileThatTakesTheBackupsNameMeanwhileStays) {
    struct Case {
        const char* faults;
        bool patches;
    };
    const Case cases[] = {{"", false}, {"", true}, {"nolinks", false}, {"nolinks", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*c.faults ? c.faults : "links") +
                     (c.patches ? ", patching" : ", aborting"));
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        const fs::path shots = drive.root() / "shots";
        zt::TerminalRun run({"--display", "terminal", "--drive-c", drive.root().string(),
                             "--screenshots", shots.string()},
                            fault_env(c.faults));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waits_at_box(shots, 1)) << "no welcome box showed";
        const std::vector<uint8_t> planted = {'m', 'i', 'n', 'e'};
        drive.write_appmgr(planted, "_DAT/APPMGR.BAK");
        FileTree expected = {{"APPMGR.BAK", planted}};
        if (c.patches) {
            for (size_t box = 1; box <= 3; ++box) {
                ASSERT_TRUE(run.waits_at_box(shots, box)) << "box " << box;
                run.type("\r");
            }
            EXPECT_EQ(run.wait(std::chrono::seconds(20)), std::optional(0));
            EXPECT_THAT(run.output(),
                        HasSubstr("Backup: " + (drive.root() / "_DAT" / "APPMGR.B01").string()));
            expected["APPMGR.DAT"] = filer_and_memo().patched({0});
            expected["APPMGR.B01"] = filer_and_memo().bytes();
        } else {
            run.type("\t");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            run.type("\r");
            EXPECT_EQ(run.wait(std::chrono::seconds(20)), std::optional(2));
            expected["APPMGR.DAT"] = filer_and_memo().bytes();
        }
        EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT"), expected);
    }
}

// Every backup name taken while the run waits in its welcome box: the
// copy cannot be named at the program's first write, so that write is
// refused and the file is never patched without its backup.
TEST(EndToEndBackupCopy, NoNameLeftAtTheFirstWriteMeansNothingIsWritten) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    const fs::path shots = drive.root() / "shots";
    zt::TerminalRun run({"--display", "terminal", "--drive-c", drive.root().string(),
                         "--screenshots", shots.string()});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waits_at_box(shots, 1)) << "no welcome box showed";
    FileTree expected = {{"APPMGR.DAT", filer_and_memo().bytes()}};
    for (int n = 0; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, n ? "APPMGR.B%02d" : "APPMGR.BAK", n);
        drive.write_appmgr({'x'}, std::string("_DAT/") + name);
        expected[name] = {'x'};
    }
    // Proceed, then Yes for Filer: its write is refused (Write error).
    for (size_t box = 1; box <= 2; ++box) {
        ASSERT_TRUE(run.waits_at_box(shots, box)) << "box " << box;
        run.type("\r");
    }
    EXPECT_EQ(run.wait(std::chrono::seconds(20)), std::optional(5));
    EXPECT_THAT(run.output(),
                HasSubstr("every backup name from APPMGR.BAK to APPMGR.B99 is taken"));
    EXPECT_THAT(run.output(), HasSubstr("so the program's write was refused: nothing was written"));
    EXPECT_THAT(run.output(),
                HasSubstr("No backup was kept: nothing was written to the data file."));
    EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT"), expected);
}

}  // namespace
