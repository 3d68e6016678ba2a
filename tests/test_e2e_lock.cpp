// Two runs on one data file at once: while one zebfix has a question up,
// the file is locked for update, a second zebfix cannot open it, and
// --list still reads it without waiting.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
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
using zt::e2e::ScratchDrive;

const std::string OPEN_ERROR = "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\n";

// Whether another open file of the data file holds a lock that an
// exclusive one conflicts with.
bool locked_by_another(const ScratchDrive& drive) {
    const int fd = open(drive.appmgr().c_str(), O_RDONLY | O_CLOEXEC);
    const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return busy;
}

// Without a backup, which a file in use would already refuse (exit 70), so
// that the program itself meets the lock.
zt::ProcessResult second_patch(const ScratchDrive& drive) {
    return zt::run_process(ZEBFIX_EXE, {"--display", "none", "--drive-c", drive.root().string(),
                                        "--no-backup", "--keys", "Enter Enter Enter"});
}

TEST(EndToEndLock, ASecondZebfixCannotOpenTheFileWhileAQuestionIsUp) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    // The welcome box is answered by the script; the question for Filer
    // then waits for a key from the terminal (the braille display, by its
    // other name).
    const fs::path shots = drive.root() / "shots";
    zt::TerminalRun first({"--display", "terminal", "--drive-c", drive.root().string(), "--keys",
                           "Enter", "--screenshots", shots.string()});
    ASSERT_TRUE(first.started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!locked_by_another(drive) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(locked_by_another(drive)) << "the first run never locked the file";

    const zt::ProcessResult second = second_patch(drive);
    EXPECT_EQ(second.exit_code, 3);
    EXPECT_THAT(second.err, HasSubstr("in use"));
    EXPECT_THAT(second.err, HasSubstr(OPEN_ERROR));

    zt::ProcessOptions bounded;
    bounded.timeout = std::chrono::seconds(10);
    const zt::ProcessResult list =
        zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", drive.root().string()}, bounded);
    EXPECT_FALSE(list.timed_out);
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_THAT(list.out, HasSubstr("Filer"));
    EXPECT_THAT(list.err, HasSubstr("in use"));

    // Yes for Filer, then, once it shows, the closing note: the first run's
    // answer stands.
    first.type("\r");
    auto shots_taken = [&] {
        std::error_code ec;
        size_t n = 0;
        for (auto it = fs::directory_iterator(shots, ec); !ec && it != fs::directory_iterator();
             ++it)
            n += it->path().extension() == ".png";
        return n;
    };
    while ((shots_taken() < 3 || !first.waits_for_key()) &&
           std::chrono::steady_clock::now() < deadline + std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    first.type("\r");
    EXPECT_EQ(first.wait(std::chrono::seconds(20)), std::optional(0));
    EXPECT_EQ(drive.read(), filer_and_memo().patched({0}));
    EXPECT_FALSE(locked_by_another(drive));
}

// Any other tool that takes the lock counts the same; a shared lock (a
// reader's) holds a patch off too.
TEST(EndToEndLock, ALockHeldByAnotherToolRefusesThePatchRun) {
    for (const int kind : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(kind == LOCK_EX ? "exclusive" : "shared");
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        const int held = open(drive.appmgr().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, kind), 0);
        const zt::ProcessResult run = second_patch(drive);
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_THAT(run.err, HasSubstr(OPEN_ERROR));
        EXPECT_THAT(run.err, HasSubstr("\nzebfix: that file is " + drive.appmgr().string() +
                                       "; let the other program finish with it"));
        EXPECT_EQ(drive.read(), filer_and_memo().bytes());
        close(held);
        EXPECT_EQ(second_patch(drive).exit_code, 0);
    }
}

}  // namespace

namespace {

// A lock of either kind held by another program: with a backup due the run
// stops before it (exit 70, nothing made); without one the program meets
// the lock (exit 3); a dry run says that a real run would stop.
TEST(EndToEndLock, ALockOfEitherKindHeldElsewhereStopsTheRunBeforeItsBackup) {
    struct Case {
        const char* what;
        int lock;
        std::vector<std::string> extra;
        int exit_code;
        const char* says;  // on the error stream, or for the dry run on stdout
    };
    const Case cases[] = {
        {"shared, backup due", LOCK_SH, {}, 70, "is in use: another program holds a lock on it"},
        {"exclusive, backup due", LOCK_EX, {}, 70, "is in use: another program holds a lock on it"},
        {"shared, no backup", LOCK_SH, {"--no-backup"}, 3, "let the other program finish"},
        {"exclusive, no backup", LOCK_EX, {"--no-backup"}, 3, "let the other program finish"},
        {"shared, dry run", LOCK_SH, {"--dry-run"}, 0, "a real run would stop before its backup"},
        {"exclusive, dry run",
         LOCK_EX,
         {"--dry-run"},
         0,
         "a real run would stop before its backup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        // The holder is another open file of the data file, as another
        // program's would be.
        const int holder = open(drive.appmgr().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(holder, c.lock | LOCK_NB), 0);
        std::vector<std::string> args = {"--display", "none", "--yes", "--drive-c",
                                         drive.root().string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        zt::ProcessOptions bounded;
        bounded.timeout = std::chrono::seconds(10);
        const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args, bounded);
        close(holder);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_THAT(c.exit_code == 0 ? run.out : run.err, HasSubstr(c.says));
        EXPECT_EQ(drive.read(), filer_and_memo().bytes());
        EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT").size(), 1u) << "a backup was left";
    }
}

}  // namespace

namespace {

// The display opens before the backup, so a run stopped there by the lock
// closes the terminal display first: the refusal shows on the terminal, not
// on the display's own screen that is gone.
TEST(EndToEndLock, TheRefusalShowsOnTheTerminalAfterTheDisplayClosed) {
    const std::string tmux = zt::find_program("tmux");
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    const int holder = open(drive.appmgr().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_SH | LOCK_NB), 0);
    const std::string socket = (drive.root() / "tmux.sock").string();
    zt::ProcessOptions options;
    options.env["TMUX"] = std::nullopt;
    options.env["LANG"] = "C.UTF-8";
    const auto in_tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket, "-f", "/dev/null"});
        return zt::run_process(tmux, args, options);
    };
    ASSERT_EQ(in_tmux({"new-session", "-d", "-x", "80", "-y", "24",
                       std::string(ZEBFIX_EXE) + " --display text --drive-c '" +
                           drive.root().string() + "'; echo rc=$?; sleep 60"})
                  .exit_code,
              0);
    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen.find("rc=") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        screen = in_tmux({"capture-pane", "-p", "-J"}).out;
    }
    in_tmux({"kill-server"});
    close(holder);
    EXPECT_THAT(screen, HasSubstr("rc=70"));
    EXPECT_THAT(screen, HasSubstr("is in use: another program holds a lock on it")) << screen;
    EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT").size(), 1u) << "a backup was left";
}

}  // namespace

namespace {

// Two zebfix runs on one data file, in each order their steps can meet:
// the first holds its lock from before its backup to its summary, so the
// second stops before making one (exit 70), naming the first's process,
// and a dry run or a listing says the file is in use without waiting. The
// first then ends as it would alone: what it wrote is backed up, and a run
// that writes nothing leaves the folder as it found it, an old backup too.
TEST(EndToEndLock, TwoRunsOnOneFileInEveryOrderOfTheirSteps) {
    enum class Holder { in_welcome_box, past_welcome_box };
    enum class Ends { patching, aborting };
    struct Case {
        const char* what;
        Holder holder;
        std::vector<std::string> second;  // the second run's options besides --drive-c
        int second_exit;
        bool said_on_stdout;  // else on the error stream
        Ends first_ends;
        bool old_backup;  // an APPMGR.BAK that holds the file's bytes already
    };
    const Case cases[] = {
        {"second patch while the first is in its welcome box",
         Holder::in_welcome_box,
         {"--display", "none", "--yes"},
         70,
         false,
         Ends::patching,
         false},
        {"second patch while the first is at a question",
         Holder::past_welcome_box,
         {"--display", "none", "--yes"},
         70,
         false,
         Ends::patching,
         false},
        {"second patch without a backup while the first is at a question",
         Holder::past_welcome_box,
         {"--display", "none", "--yes", "--no-backup"},
         3,
         false,
         Ends::patching,
         false},
        {"the first aborts after the second was refused",
         Holder::in_welcome_box,
         {"--display", "none", "--yes"},
         70,
         false,
         Ends::aborting,
         false},
        {"the first aborts, an old backup with its bytes stays",
         Holder::in_welcome_box,
         {"--display", "none", "--yes"},
         70,
         false,
         Ends::aborting,
         true},
        {"a dry run while the first is in its welcome box",
         Holder::in_welcome_box,
         {"--display", "none", "--yes", "--dry-run"},
         0,
         true,
         Ends::patching,
         false},
        {"a listing while the first is at a question",
         Holder::past_welcome_box,
         {"--list"},
         0,
         false,
         Ends::patching,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        const std::vector<uint8_t> before = filer_and_memo().bytes();
        drive.write_appmgr(before);
        const fs::path old_backup = drive.root() / "_DAT" / "APPMGR.BAK";
        if (c.old_backup) drive.write_appmgr(before, "_DAT/APPMGR.BAK");
        const fs::path shots = drive.root() / "shots";
        std::vector<std::string> first_args = {"--display",     "terminal",
                                               "--drive-c",     drive.root().string(),
                                               "--screenshots", shots.string()};
        if (c.holder == Holder::past_welcome_box)
            first_args.insert(first_args.end(), {"--keys", "Enter"});
        zt::TerminalRun first(first_args);
        ASSERT_TRUE(first.started());
        const size_t box = c.holder == Holder::in_welcome_box ? 1 : 2;
        ASSERT_TRUE(first.waits_at_box(shots, box)) << "the first run never showed its box";

        std::vector<std::string> second_args = c.second;
        second_args.insert(second_args.end(), {"--drive-c", drive.root().string()});
        zt::ProcessOptions bounded;
        bounded.timeout = std::chrono::seconds(10);
        const zt::ProcessResult second = zt::run_process(ZEBFIX_EXE, second_args, bounded);
        EXPECT_FALSE(second.timed_out);
        EXPECT_EQ(second.exit_code, c.second_exit) << second.err;
        const std::string holder =
            "another zebfix run holds it (process " + std::to_string(first.pid()) + ")";
        EXPECT_THAT(c.said_on_stdout ? second.out : second.err,
                    HasSubstr(c.second_exit == 3 ? "another program holds a lock on it"
                                                 : "is in use: " + holder));
        // The second run made, named and removed nothing; the first's copy
        // has no name yet.
        zt::e2e::FileTree expected = {{"APPMGR.DAT", before}};
        if (c.old_backup) expected["APPMGR.BAK"] = before;
        EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT"), expected);

        if (c.first_ends == Ends::aborting) {
            first.type("\t");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            first.type("\r");
            EXPECT_EQ(first.wait(std::chrono::seconds(20)), std::optional(2));
            EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT"), expected);
            continue;
        }
        // Proceed where the welcome box is up, Yes for Filer, OK in the
        // closing note, each once its box shows.
        for (size_t next = box; next <= 3; ++next) {
            ASSERT_TRUE(first.waits_at_box(shots, next)) << "box " << next;
            first.type("\r");
        }
        EXPECT_EQ(first.wait(std::chrono::seconds(20)), std::optional(0));
        EXPECT_EQ(drive.read(), filer_and_memo().patched({0}));
        EXPECT_EQ(zt::e2e::read_file_bytes(old_backup), before);
        EXPECT_FALSE(locked_by_another(drive)) << "the lock outlived the run";
    }
}

// The lock is the file's, not its name's: a second run that reaches the
// same file by any path stops at the first run's lock.
TEST(EndToEndLock, TheLockHoldsWhateverPathReachesTheFile) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    ScratchDrive elsewhere;
    const fs::path symbolic = elsewhere.root() / "link.dat";
    const fs::path hard = drive.root() / "hard.dat";
    fs::create_symlink(drive.appmgr(), symbolic);
    fs::create_hard_link(drive.appmgr(), hard);
    fs::create_directory_symlink(drive.root(), elsewhere.root() / "drive");
    const fs::path shots = elsewhere.root() / "shots";
    zt::TerminalRun first({"--display", "terminal", "--drive-c", drive.root().string(),
                           "--screenshots", shots.string()});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waits_at_box(shots, 1)) << "no welcome box showed";
    const std::vector<std::vector<std::string>> paths = {
        {"--file", drive.appmgr().string()},
        {"--file", symbolic.string()},
        {"--file", hard.string()},
        {"--drive-c", (elsewhere.root() / "drive").string()},
    };
    zt::ProcessOptions bounded;
    bounded.timeout = std::chrono::seconds(10);
    for (const std::vector<std::string>& path : paths) {
        SCOPED_TRACE(path[0] + " " + path[1]);
        std::vector<std::string> args = {"--display", "none", "--yes"};
        args.insert(args.end(), path.begin(), path.end());
        const zt::ProcessResult second = zt::run_process(ZEBFIX_EXE, args, bounded);
        EXPECT_EQ(second.exit_code, 70);
        EXPECT_THAT(second.err, HasSubstr("is in use: another zebfix run holds it (process " +
                                          std::to_string(first.pid()) + ")"));
    }
    first.type("\t");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.type("\r");
    EXPECT_EQ(first.wait(std::chrono::seconds(20)), std::optional(2));
    EXPECT_EQ(zt::e2e::files_of(drive.root() / "_DAT").size(), 1u) << "a backup was left";
}

// The path the run reached its file by names another file by the summary (a
// new copy put in its place while a question was up): the file there now
// was not patched, which the summary and the exit status say, with where
// the patched bytes went.
TEST(EndToEndLock, AFileReplacedDuringAQuestionIsSaidNotPatched) {
    struct Case {
        const char* what;
        const char* old_name;  // where the patched file went; null: renamed over
        const char* went;
    };
    const Case cases[] = {
        {"a new copy renamed over it", nullptr, "has no name any more"},
        {"moved aside, a new copy in its place", "OLD.DAT", "is now "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        const std::vector<uint8_t> newcomer = zt::e2e::DataFile().app("Filer", 0x0019).bytes();
        const fs::path shots = drive.root() / "shots";
        zt::TerminalRun run({"--display", "terminal", "--drive-c", drive.root().string(), "--keys",
                             "Enter", "--screenshots", shots.string()});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waits_at_box(shots, 2)) << "no question showed";
        const fs::path dat = drive.root() / "_DAT";
        std::string went = c.went;
        if (c.old_name) {
            fs::rename(drive.appmgr(), dat / c.old_name);
            went += (dat / c.old_name).string();
        }
        drive.write_appmgr(newcomer, "_DAT/NEW.DAT");
        fs::rename(dat / "NEW.DAT", drive.appmgr());
        run.type("\r");
        ASSERT_TRUE(run.waits_at_box(shots, 3)) << "no closing note showed";
        run.type("\r");
        EXPECT_EQ(run.wait(std::chrono::seconds(20)), std::optional(75));
        const std::string said = run.output();
        EXPECT_THAT(said, HasSubstr("The file at " + drive.appmgr().string() +
                                    " was replaced during the run and was not patched: the "
                                    "records above were written to the file that was there "
                                    "before, which " +
                                    went + "."));
        EXPECT_THAT(said, HasSubstr("Backup: " + (dat / "APPMGR.BAK").string()));
        // The file at the path is the newcomer, untouched; the backup holds
        // the bytes the patched file had.
        EXPECT_EQ(drive.read(), newcomer);
        EXPECT_EQ(drive.read("_DAT/APPMGR.BAK"), filer_and_memo().bytes());
        if (c.old_name) {
            EXPECT_EQ(zt::e2e::read_file_bytes(dat / c.old_name), filer_and_memo().patched({0}));
        }
    }
}

}  // namespace
