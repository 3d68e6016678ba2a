// What zebfix does around the program to keep the owner's only copy safe,
// end to end: the backup made before a run, the summary printed after it,
// --dry-run, --yes, --file, read-only files, and private copies that leave
// nothing behind whichever way the process ends. Every case checks the exit
// code, both output streams and every file on the drive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "support/e2e_boxes.h"
#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"
#include "support/terminal_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using zt::e2e::DataFile;
using zt::e2e::files_of;
using zt::e2e::FileTree;
using zt::e2e::run_zebfix;
using zt::e2e::ScratchDrive;
using zt::e2e::ZebfixRun;

const char* const DAT = "_DAT/APPMGR.DAT";

// Filer and Clock uncloseable, Memo not.
DataFile three() {
    return DataFile().app("Filer", 0x0019).app("Memo", 0x0001).app("Clock", 0x0010);
}

std::vector<uint8_t> other_bytes() { return DataFile().app("Other", 0x0010).bytes(); }

struct BackupCase {
    const char* what;
    FileTree existing;  // in _DAT besides APPMGR.DAT
    const char* made;   // the new backup's name in _DAT, or nullptr
    const char* kept;   // the existing backup that already holds the bytes, or nullptr
};

TEST(EndToEndBackup, FirstFreeNameUnlessOneHoldsTheBytes) {
    const std::vector<uint8_t> original = three().bytes();
    const std::vector<BackupCase> cases = {
        {"no backup yet", {}, "APPMGR.BAK", nullptr},
        {"BAK holds other bytes", {{"APPMGR.BAK", other_bytes()}}, "APPMGR.B01", nullptr},
        {"BAK holds these bytes", {{"APPMGR.BAK", original}}, nullptr, "APPMGR.BAK"},
        {"names differ in case only", {{"appmgr.bak", other_bytes()}}, "APPMGR.B01", nullptr},
        {"the first free number",
         {{"APPMGR.BAK", other_bytes()}, {"APPMGR.B02", other_bytes()}},
         "APPMGR.B01",
         nullptr},
        {"a numbered one holds these bytes",
         {{"APPMGR.BAK", other_bytes()}, {"APPMGR.B01", other_bytes()}, {"APPMGR.B02", original}},
         nullptr,
         "APPMGR.B02"},
        {"a backup of the same length with other bytes",
         {{"APPMGR.BAK", three().patched({0})}},
         "APPMGR.B01",
         nullptr},
    };
    for (const BackupCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(original);
        for (const auto& [name, bytes] : c.existing) drive.write_appmgr(bytes, "_DAT/" + name);
        const fs::path dat = drive.root() / "_DAT";

        ZebfixRun run = run_zebfix(drive, "", {"--yes"});
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_EQ(run.process.err, "");
        const std::string last = zt::e2e::lines_of(run.process.out).back();
        if (c.made) {
            EXPECT_EQ(last, "Backup: " + (dat / c.made).string());
        } else {
            EXPECT_EQ(last,
                      "Backup: " + (dat / c.kept).string() + " (it already held these bytes)");
        }

        FileTree expected = {{"_DAT/", {}}, {DAT, three().patched({0, 2})}};
        for (const auto& [name, bytes] : c.existing) expected["_DAT/" + name] = bytes;
        if (c.made) expected[std::string("_DAT/") + c.made] = original;
        EXPECT_EQ(files_of(drive.root()), expected);
    }
    {
        SCOPED_TRACE("a link to a file elsewhere with these bytes is no backup");
        ScratchDrive drive, elsewhere;
        drive.write_appmgr(original);
        elsewhere.write_appmgr(original);
        fs::create_symlink(elsewhere.appmgr(), drive.root() / "_DAT/APPMGR.BAK");
        ZebfixRun run = run_zebfix(drive, "", {"--yes"});
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_EQ(zt::e2e::lines_of(run.process.out).back(),
                  "Backup: " + (drive.root() / "_DAT/APPMGR.B01").string());
        EXPECT_EQ(drive.read("_DAT/APPMGR.B01"), original);
    }
}

TEST(EndToEndBackup, NoRunWithoutOne) {
    const std::vector<uint8_t> original = three().bytes();
    {
        SCOPED_TRACE("every name taken");
        ScratchDrive drive;
        drive.write_appmgr(original);
        drive.write_appmgr(other_bytes(), "_DAT/APPMGR.BAK");
        for (int n = 1; n <= 99; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "_DAT/APPMGR.B%02d", n);
            drive.write_appmgr(other_bytes(), name);
        }
        const FileTree before = files_of(drive.root());
        ZebfixRun run = run_zebfix(drive, "", {"--yes"});
        EXPECT_EQ(run.process.exit_code, 70);
        EXPECT_EQ(run.process.out, "");
        EXPECT_THAT(run.process.err,
                    StartsWith("zebfix: no backup could be made, so the run did not start: "
                               "every backup name from APPMGR.BAK to APPMGR.B99 is taken in "));
        EXPECT_THAT(run.process.err,
                    HasSubstr(drive.root().string() + "/_DAT; move the old backups you no "
                                                      "longer need elsewhere (--no-backup"));
        EXPECT_TRUE(run.trace.empty());  // the machine never started
        EXPECT_EQ(files_of(drive.root()), before);
    }
    {
        SCOPED_TRACE("a folder without write bits, root too");
        ScratchDrive drive;
        drive.write_appmgr(original);
        const fs::path dat = drive.root() / "_DAT";
        fs::permissions(dat, fs::perms::owner_read | fs::perms::owner_exec);
        ZebfixRun run = run_zebfix(drive, "", {"--yes"});
        fs::permissions(dat, fs::perms::owner_all);
        EXPECT_EQ(run.process.exit_code, 70);
        EXPECT_EQ(run.process.out, "");
        EXPECT_EQ(run.process.err,
                  "zebfix: no backup could be made, so the run did not start: " + dat.string() +
                      " is read-only (--no-backup runs without "
                      "one)\n");
        EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, original}}));
    }
    {
        SCOPED_TRACE("--no-backup");
        ScratchDrive drive;
        drive.write_appmgr(original);
        ZebfixRun run = run_zebfix(drive, "", {"--yes", "--no-backup"});
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_THAT(run.process.out, HasSubstr("\nNo backup was made (--no-backup).\n"));
        EXPECT_EQ(files_of(drive.root()),
                  (FileTree{{"_DAT/", {}}, {DAT, three().patched({0, 2})}}));
    }
}

// A display that cannot open stops the run before its backup: nothing is
// left beside the data file, and the data file is as it was.
TEST(EndToEndBackup, NoneWhenTheDisplayCannotOpen) {
    struct Case {
        const char* what;
        const char* display;
        std::map<std::string, std::optional<std::string>> env;
        const char* says;
    };
    const Case cases[] = {
        {"text, input not a terminal", "text", {}, "are not both terminals"},
        {"braille, input not a terminal", "braille", {}, "are not both terminals"},
        {"terminal, input not a terminal", "terminal", {}, "are not both terminals"},
        {"a window with no display server", "window", {{"DISPLAY", ":99"}}, "cannot open a window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(three().bytes());
        zt::ProcessOptions options;
        options.env = c.env;
        const zt::ProcessResult run = zt::run_process(
            ZEBFIX_EXE, {"--display", c.display, "--drive-c", drive.root().string()}, options);
        EXPECT_EQ(run.exit_code, 70);
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, three().bytes()}}));
    }
}

// Sets a file's modification time to a fixed moment long ago.
void age(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type(std::chrono::hours(24 * 365 * 20)) +
                                  std::chrono::nanoseconds(123456789));
}

// A backup is dated as the file it holds; a run that changed nothing
// removes the one it made, and only that one.
TEST(EndToEndBackup, DatedAsTheFileAndRemovedWhenNothingChanged) {
    struct Case {
        const char* what;
        const char* keys;  // nullptr: --yes
        int exit_code;
        std::vector<int> patched;
        bool old_backup;  // APPMGR.BAK holds these bytes before the run
    };
    const Case cases[] = {
        {"a real run", nullptr, 0, {0, 2}, false},
        {"Abort", "Tab Enter", 2, {}, false},
        {"every record declined", "Enter Tab Enter Tab Enter Enter Enter", 0, {}, false},
        {"every record declined, an older backup of these bytes",
         "Enter Tab Enter Tab Enter Enter Enter",
         0,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(three().bytes());
        fs::permissions(drive.appmgr(), fs::perms(0640));
        age(drive.appmgr());
        const fs::file_time_type mtime = fs::last_write_time(drive.appmgr());
        const fs::path bak = drive.root() / "_DAT/APPMGR.BAK";
        if (c.old_backup) drive.write_appmgr(three().bytes(), "_DAT/APPMGR.BAK");

        ZebfixRun run = c.keys ? run_zebfix(drive, c.keys) : run_zebfix(drive, "", {"--yes"});
        EXPECT_EQ(run.process.exit_code, c.exit_code);
        FileTree expected = {{"_DAT/", {}}, {DAT, three().patched(c.patched)}};
        const bool unchanged = c.patched.empty();
        if (!unchanged || c.old_backup) expected["_DAT/APPMGR.BAK"] = three().bytes();
        EXPECT_EQ(files_of(drive.root()), expected);
        const std::string said = "zebfix: " + drive.appmgr().string() + " was not changed";
        if (!unchanged) {
            EXPECT_EQ(fs::last_write_time(bak), mtime);
            EXPECT_EQ(fs::status(bak).permissions(), fs::perms(0640));
            EXPECT_THAT(run.process.err, Not(HasSubstr(said)));
        } else if (c.old_backup) {
            EXPECT_EQ(run.process.err, said + "\n");
            EXPECT_EQ(zt::e2e::lines_of(run.process.out).back(),
                      "Backup: " + bak.string() + " (it already held these bytes)");
        } else {
            EXPECT_THAT(
                run.process.err,
                ::testing::EndsWith(said + "; no backup was kept, since nothing was written to "
                                           "it\n"));
        }
    }
}

struct SummaryCase {
    const char* what;
    DataFile file;
    const char* keys;
    int exit_code;
    std::vector<int> patched;
    std::vector<std::string> table;  // the lines after the heading, before the backup line
};

TEST(EndToEndSummary, ListsWhatBecameOfEveryUncloseableRecord) {
    const std::vector<SummaryCase> cases = {
        {"every box answered",
         three(),
         "Enter Enter Tab Enter Enter",
         0,
         {0},
         {"Index  Name   Before       Now", "    0  Filer  uncloseable  made closeable",
          "    2  Clock  uncloseable  left uncloseable",
          "2 records uncloseable: 1 made closeable, 1 left uncloseable."}},
        {"the keys ran out after the first record",
         three(),
         "Enter Enter",
         65,
         {0},
         {"Index  Name   Before       Now", "    0  Filer  uncloseable  made closeable",
          "    2  Clock  uncloseable  left uncloseable",
          "2 records uncloseable: 1 made closeable, 1 left uncloseable.",
          "The run ended early (exit code 65): the records it had not reached were not "
          "examined."}},
        {"the keys ran out at the closing note",
         three(),
         "Enter Enter Tab Enter",
         65,
         {0},
         {"Index  Name   Before       Now", "    0  Filer  uncloseable  made closeable",
          "    2  Clock  uncloseable  left uncloseable",
          "2 records uncloseable: 1 made closeable, 1 left uncloseable.",
          "The run ended in a closing note (exit code 65), after every record."}},
        {"a read error after two records",
         DataFile().app("Filer", 0x10).app("Memo", 0x10).record_count(5),
         "Enter Enter Enter",
         4,
         {0, 1},
         {"Index  Name   Before       Now", "    0  Filer  uncloseable  made closeable",
          "    1  Memo   uncloseable  made closeable",
          "2 records uncloseable: 2 made closeable, 0 left uncloseable.",
          "The run ended early (exit code 4): the records it had not reached were not "
          "examined."}},
        {"nothing to patch",
         DataFile().app("Memo", 0x0001),
         "Enter Enter Enter",
         0,
         {},
         {"No record was marked uncloseable.",
          "0 records uncloseable: 0 made closeable, 0 left uncloseable."}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(c.file.bytes());
        // --force: a count larger than the records present reaches the program.
        ZebfixRun run = run_zebfix(drive, c.keys, {"--force"});
        EXPECT_EQ(run.process.exit_code, c.exit_code);
        const fs::path dat = drive.root() / "_DAT";
        std::vector<std::string> expected = {"Data file: " + (dat / "APPMGR.DAT").string()};
        expected.insert(expected.end(), c.table.begin(), c.table.end());
        // A run that changed nothing keeps no backup.
        const bool unchanged = c.patched.empty();
        expected.push_back(unchanged ? "No backup was kept: nothing was written to the data file."
                                     : "Backup: " + (dat / "APPMGR.BAK").string());
        EXPECT_EQ(zt::e2e::lines_of(run.process.out), expected);
        FileTree tree = {{"_DAT/", {}}, {DAT, c.file.patched(c.patched)}};
        if (!unchanged) tree["_DAT/APPMGR.BAK"] = c.file.bytes();
        EXPECT_EQ(files_of(drive.root()), tree);
    }
}

TEST(EndToEndSummary, NoneBeforeTheRecordsOrWithQuiet) {
    ScratchDrive drive;
    drive.write_appmgr(three().bytes());
    ZebfixRun aborted = run_zebfix(drive, "Tab Enter");
    EXPECT_EQ(aborted.process.exit_code, 2);
    EXPECT_EQ(aborted.process.out, "");
    EXPECT_EQ(aborted.process.err, "Fatal error: User abort\nzebfix: " + drive.appmgr().string() +
                                       " was not changed; no backup was kept, since nothing "
                                       "was written to it\n");

    // --quiet prints errors only: the program's own, not that the file
    // was left as it was.
    ZebfixRun quiet_abort = run_zebfix(drive, "Tab Enter", {"--quiet"});
    EXPECT_EQ(quiet_abort.process.exit_code, 2);
    EXPECT_EQ(quiet_abort.process.out, "");
    EXPECT_EQ(quiet_abort.process.err, "Fatal error: User abort\n");
    ZebfixRun quiet_declined = run_zebfix(drive, "Enter Tab Enter Tab Enter", {"--quiet", "--yes"});
    EXPECT_EQ(quiet_declined.process.exit_code, 0);
    EXPECT_EQ(quiet_declined.process.out, "");
    EXPECT_EQ(quiet_declined.process.err, "");
    EXPECT_EQ(drive.read(), three().bytes());

    ZebfixRun quiet = run_zebfix(drive, "", {"--yes", "--quiet"});
    EXPECT_EQ(quiet.process.exit_code, 0);
    EXPECT_EQ(quiet.process.out, "");
    EXPECT_EQ(quiet.process.err, "");
    EXPECT_EQ(drive.read(), three().patched({0, 2}));
}

TEST(EndToEndDryRun, ShowsWhatWouldChangeAndTouchesNothing) {
    ScratchDrive drive;
    drive.write_appmgr(three().bytes());
    drive.write_appmgr(other_bytes(), "_DAT/APPMGR.BAK");
    age(drive.appmgr());
    const fs::file_time_type mtime = fs::last_write_time(drive.appmgr());
    const FileTree before = files_of(drive.root());
    ScratchDrive temp;  // the run's TMPDIR
    zt::ProcessOptions env;
    env.env["TMPDIR"] = temp.root().string();

    ZebfixRun run = run_zebfix(drive, "Enter Enter Tab Enter Enter", {"--dry-run"}, env);
    EXPECT_EQ(run.process.exit_code, 0);
    EXPECT_EQ(run.process.err, "");
    EXPECT_EQ(run.process.out,
              "Dry run on a private copy of " + drive.appmgr().string() + "\n" +
                  "Index  Name   Before       Now\n"
                  "    0  Filer  uncloseable  would be made closeable\n"
                  "    2  Clock  uncloseable  would stay uncloseable\n"
                  "2 records uncloseable: 1 would be made closeable, 1 would stay uncloseable.\n"
                  "Nothing was written to " +
                  drive.appmgr().string() + " and no backup was made.\n");
    // The program did write: the closing box follows a record patched.
    EXPECT_EQ(zt::e2e::boxes_shown(run.trace),
              (std::vector<std::string>{"welcome", "question:Filer", "question:Clock", "closing"}));
    EXPECT_EQ(files_of(drive.root()), before);
    EXPECT_EQ(fs::last_write_time(drive.appmgr()), mtime);
    EXPECT_EQ(files_of(temp.root()), FileTree{});
}

TEST(EndToEndYes, EnterAnswersEveryBoxTheScriptLeaves) {
    {
        SCOPED_TRACE("no other keys");
        ScratchDrive drive;
        drive.write_appmgr(three().bytes());
        ZebfixRun run = run_zebfix(drive, "", {"--yes", "--no-backup", "--quiet"});
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_EQ(run.process.err, "");
        EXPECT_EQ(run.process.out, "");
        EXPECT_EQ(drive.read(), three().patched({0, 2}));
        EXPECT_EQ(
            zt::e2e::boxes_shown(run.trace),
            (std::vector<std::string>{"welcome", "question:Filer", "question:Clock", "closing"}));
    }
    {
        SCOPED_TRACE("after a script that declines Filer");
        ScratchDrive drive;
        drive.write_appmgr(three().bytes());
        ZebfixRun run = run_zebfix(drive, "Enter Tab Enter", {"--yes", "--no-backup", "--quiet"});
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_EQ(run.process.err, "");
        EXPECT_EQ(drive.read(), three().patched({2}));
    }
}

TEST(EndToEndFile, PatchesALoneFileAndBacksItUpBesideIt) {
    ScratchDrive folder;
    const fs::path file = folder.root() / "copy.dat";
    folder.write_appmgr(three().bytes(), "copy.dat");
    // The drive holds nothing else: a program beside the file is not on it.
    const std::string script = "#!/bin/sh\ntouch '" + (folder.root() / "ran").string() + "'\n";
    const std::vector<uint8_t> tsr(script.begin(), script.end());
    folder.write_appmgr(tsr, "CGA.COM");
    fs::permissions(folder.root() / "CGA.COM", fs::perms::owner_all);
    auto run = [&](const fs::path& target, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--display", "none", "--yes", "--file", target.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return zt::run_process(ZEBFIX_EXE, args);
    };

    zt::ProcessResult first = run(file);
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_THAT(first.out, StartsWith("Data file: " + file.string() + "\n"));
    EXPECT_THAT(first.out, HasSubstr("\nBackup: " + (folder.root() / "copy.BAK").string() + "\n"));
    EXPECT_EQ(files_of(folder.root()), (FileTree{{"copy.dat", three().patched({0, 2})},
                                                 {"copy.BAK", three().bytes()},
                                                 {"CGA.COM", tsr}}));

    // The host's own outputs keep off the lone file as off a drive's, and
    // a refused run makes no backup.
    zt::ProcessResult onto = run(file, {"--trace", file.string()});
    EXPECT_EQ(onto.exit_code, 70);
    EXPECT_THAT(onto.err, HasSubstr("will not write"));
    EXPECT_EQ(files_of(folder.root()), (FileTree{{"copy.dat", three().patched({0, 2})},
                                                 {"copy.BAK", three().bytes()},
                                                 {"CGA.COM", tsr}}));

    // A second run on the patched bytes keeps the first backup, and none
    // of its own: it found nothing to change.
    zt::ProcessResult second = run(file);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.err, "zebfix: " + file.string() +
                              " was not changed; no backup was kept, since nothing was "
                              "written to it\n");
    EXPECT_EQ(files_of(folder.root()), (FileTree{{"copy.dat", three().patched({0, 2})},
                                                 {"copy.BAK", three().bytes()},
                                                 {"CGA.COM", tsr}}));

    // A file that is itself called like a backup is never its own backup.
    ScratchDrive named;
    const fs::path bak = named.root() / "APPMGR.BAK";
    named.write_appmgr(three().bytes(), "APPMGR.BAK");
    EXPECT_EQ(run(bak).exit_code, 0);
    EXPECT_EQ(files_of(named.root()),
              (FileTree{{"APPMGR.BAK", three().patched({0, 2})}, {"APPMGR.B01", three().bytes()}}));

    zt::ProcessOptions cgagraph;
    cgagraph.env["CGAGRAPH"] = "C:\\CGA.COM";
    zt::ProcessResult no_tsr = zt::run_process(
        ZEBFIX_EXE, {"--display", "none", "--yes", "--graphics", "tsr", "--file", file.string()},
        cgagraph);
    EXPECT_EQ(no_tsr.exit_code, 1);
    EXPECT_EQ(no_tsr.out, "");
    EXPECT_FALSE(fs::exists(folder.root() / "ran"));
}

TEST(EndToEndReadOnly, NoWriteBitMeansReadOnlyForEveryUser) {
    // Also as root, whom the host would let write the file.
    ScratchDrive drive;
    drive.write_appmgr(three().bytes());
    fs::permissions(drive.appmgr(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ZebfixRun run = run_zebfix(drive, "", {"--yes"});
    EXPECT_EQ(run.process.exit_code, 3);
    EXPECT_EQ(run.process.out, "");
    EXPECT_EQ(run.process.err, "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\nzebfix: " +
                                   drive.appmgr().string() +
                                   " is read-only; make it writable (chmod u+w) to patch it\n");
    // No backup either: the run could not have written.
    EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, three().bytes()}}));
}

// Someone else's file: chmod is not theirs to run, so a copy is what to patch.
TEST(EndToEndReadOnly, AnotherUsersFileIsPatchedAsACopy) {
    const std::string setpriv = zt::find_program("setpriv");
    if (geteuid() != 0 || setpriv.empty()) GTEST_SKIP() << "needs root and setpriv";
    const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                ZEBFIX_EXE};
    std::vector<std::string> version = as_nobody;
    version.push_back("--version");
    if (zt::run_process(setpriv, version).exit_code != 0)
        GTEST_SKIP() << "the build cannot be run by another user";
    struct Case {
        const char* what;
        fs::perms perms;
        const char* found;  // after the data file's path
    };
    const Case cases[] = {
        {"writable by its owner only", fs::perms(0644),
         " may not be written by this user (Permission denied); patch a copy of your own with "
         "--file PATH"},
        {"no write bit", fs::perms(0444),
         " is read-only and belongs to another user; patch a copy of your own with --file PATH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(three().bytes());
        fs::permissions(drive.root(), fs::perms(0755));
        fs::permissions(drive.appmgr(), c.perms);
        std::vector<std::string> list = as_nobody;
        list.insert(list.end(), {"--list", "--drive-c", drive.root().string()});
        if (zt::run_process(setpriv, list).exit_code != 0)
            GTEST_SKIP() << "the scratch drive cannot be reached by another user";
        std::vector<std::string> args = as_nobody;
        args.insert(args.end(), {"--display", "none", "--yes", "--drive-c", drive.root().string()});
        const zt::ProcessResult run = zt::run_process(setpriv, args);
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\nzebfix: " +
                               drive.appmgr().string() + c.found + "\n");
        EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, three().bytes()}}));

        // A dry run patches a copy of its own, which this user may write
        // whatever the file's mode; its summary says that the real run
        // would not get that far.
        args.push_back("--dry-run");
        const zt::ProcessResult dry = zt::run_process(setpriv, args);
        EXPECT_EQ(dry.exit_code, 0);
        EXPECT_THAT(dry.out, HasSubstr("Filer  uncloseable  would be made closeable"));
        EXPECT_THAT(dry.out, ::testing::EndsWith("A real run would stop with \"Could not open "
                                                 "C:\\_DAT\\APPMGR.DAT\": " +
                                                 drive.appmgr().string() + c.found + ".\n"));
        EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, three().bytes()}}));
    }
}

// A drive on a file system mounted read-only: whatever the file's mode, the
// hint says where the trouble is, and a dry run's note says the same.
TEST(EndToEndReadOnly, AReadOnlyFileSystemIsNamed) {
    const std::string unshare = zt::find_program("unshare");
    if (geteuid() != 0 || unshare.empty()) GTEST_SKIP() << "needs root and unshare";
    // The drive bound onto itself read-only, in a mount namespace of the
    // run's own.
    const std::string ro_mount =
        "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" && shift && exec \"$@\"";
    const fs::perms modes[] = {fs::perms(0644), fs::perms(0444)};
    for (const fs::perms mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        ScratchDrive drive;
        drive.write_appmgr(three().bytes());
        fs::permissions(drive.appmgr(), mode);
        const std::vector<std::string> run_on = {
            "-m", "sh", "-c", ro_mount, "sh", drive.root().string(), ZEBFIX_EXE};
        std::vector<std::string> probe = run_on;
        probe.back() = "true";
        if (zt::run_process(unshare, probe).exit_code != 0)
            GTEST_SKIP() << "cannot mount the drive read-only here";
        std::vector<std::string> args = run_on;
        args.insert(args.end(), {"--display", "none", "--yes", "--no-backup", "--drive-c",
                                 drive.root().string()});
        const std::string found =
            drive.appmgr().string() +
            " is on a read-only file system; copy it to a writable disk and give the copy with "
            "--file PATH";
        const zt::ProcessResult run = zt::run_process(unshare, args);
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\nzebfix: " + found + "\n");

        args.push_back("--dry-run");
        const zt::ProcessResult dry = zt::run_process(unshare, args);
        EXPECT_EQ(dry.exit_code, 0);
        EXPECT_THAT(dry.out, ::testing::EndsWith("A real run would stop with \"Could not open "
                                                 "C:\\_DAT\\APPMGR.DAT\": " +
                                                 found + ".\n"));
        EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, three().bytes()}}));
    }
}

// Whether the process holds open a file in dir that no longer has a name.
bool holds_nameless_file_in(int pid, const fs::path& dir) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.starts_with(dir.string() + "/") && target.ends_with(" (deleted)"))
            return true;
    }
    return false;
}

// Whether the process has a file open in dir other than the one named keep.
bool holds_other_file_in(int pid, const fs::path& dir, const fs::path& keep) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && target.parent_path() == dir && target != keep) return true;
    }
    return false;
}

TEST(EndToEndSignals, ABackupKilledWhileItIsWrittenLeavesNothingBehind) {
    // Large enough that the copy is still being written when it is seen.
    const std::vector<uint8_t> original =
        three().trailer(std::vector<uint8_t>(64 << 20, 0x5A)).bytes();
    ScratchDrive drive;
    drive.write_appmgr(original);
    // As /proc shows open files: with no link left in their paths.
    const fs::path dat = fs::canonical(drive.root() / "_DAT");
    const fs::path data_file = fs::canonical(drive.appmgr());
    zt::ChildProcess child;
    ASSERT_TRUE(child.start(
        ZEBFIX_EXE, {"--display", "none", "--yes", "--drive-c", drive.root().string()}, {}));
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && !child.wait(std::chrono::milliseconds(0)) &&
           std::chrono::steady_clock::now() < deadline)
        seen = holds_other_file_in(child.pid(), dat, data_file);
    ASSERT_TRUE(seen) << "the backup was never seen being written";
    child.send_signal(SIGKILL);
    EXPECT_EQ(child.wait(std::chrono::seconds(10)), 128 + SIGKILL);
    EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, original}}));
}

TEST(EndToEndSignals, PrivateCopiesLeaveNothingBehind) {
    struct Job {
        const char* what;
        std::vector<std::string> args;
    };
    ScratchDrive drive;
    drive.write_appmgr(three().bytes());
    const Job jobs[] = {
        {"--demo", {"--demo"}},
        {"--dry-run", {"--dry-run", "--drive-c", drive.root().string()}},
    };
    for (const Job& job : jobs) {
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(job.what) + " " + strsignal(sig));
            ScratchDrive temp;  // the run's TMPDIR
            // The welcome box waits for a key on the terminal: the run is held there.
            std::vector<std::string> args = {"--display", "braille"};
            args.insert(args.end(), job.args.begin(), job.args.end());
            zt::TerminalRun child(args, {"TMPDIR=" + temp.root().string()});
            ASSERT_TRUE(child.started());
            // The private copy exists, under no name, before the run stops.
            // Generous, since a loaded machine can be slow to start a child.
            bool held = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!held && std::chrono::steady_clock::now() < deadline) {
                held = holds_nameless_file_in(child.pid(), temp.root());
                if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(held);
            EXPECT_EQ(files_of(temp.root()), FileTree{});
            // The signal ends the run: as an interrupted display (66) once the
            // terminal display has taken over, by the signal itself before.
            child.send_signal(sig);
            const std::optional<int> code = child.wait(std::chrono::seconds(10));
            EXPECT_TRUE(code == 66 || code == 128 + sig) << code.value_or(-1);
            EXPECT_EQ(files_of(temp.root()), FileTree{});
        }
    }
    EXPECT_EQ(files_of(drive.root()), (FileTree{{"_DAT/", {}}, {DAT, three().bytes()}}));
}

}  // namespace

namespace {

// --file through links: the file patched is the one the links lead to, and
// its backup goes beside it, never beside a link (nor into /dev for
// /dev/stdin); nothing is left in the links' folders.
TEST(EndToEndLinks, FileThroughLinksIsBackedUpBesideTheFileItself) {
    struct Case {
        const char* what;
        // Makes the links in `links`, leading to real/APPMGR.DAT; returns
        // the command that runs zebfix on them (after its own name).
        std::function<std::vector<std::string>(const fs::path& real, const fs::path& links)> make;
    };
    const std::vector<std::string> common = {"--display", "none", "--yes"};
    const auto file_option = [&](const fs::path& path) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--file", path.string()});
        return args;
    };
    const Case cases[] = {
        {"an absolute link in another folder",
         [&](const fs::path& real, const fs::path& links) {
             fs::create_symlink(real / "APPMGR.DAT", links / "data.lnk");
             return file_option(links / "data.lnk");
         }},
        {"a chain of relative links",
         [&](const fs::path& real, const fs::path& links) {
             fs::create_directory(links / "sub");
             fs::create_symlink(fs::relative(real / "APPMGR.DAT", links / "sub"),
                                links / "sub" / "second.lnk");
             fs::create_symlink("sub/second.lnk", links / "first.lnk");
             return file_option(links / "first.lnk");
         }},
        {"a relative link reached through a linked folder",
         [&](const fs::path& real, const fs::path& links) {
             fs::create_symlink("APPMGR.DAT", real / "same.lnk");
             fs::create_directory_symlink(real, links / "folder");
             return file_option(links / "folder" / "same.lnk");
         }},
        {"/dev/stdin redirected from the file",
         [&](const fs::path& real, const fs::path&) {
             std::vector<std::string> args = {
                 "-c", "f=$1; shift; exec \"$0\" \"$@\" --file /dev/stdin < \"$f\"", ZEBFIX_EXE,
                 (real / "APPMGR.DAT").string()};
             // "$1" is the file, then the common options follow it.
             args.insert(args.end(), common.begin(), common.end());
             return args;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive real;
        ScratchDrive links;
        real.write_appmgr(three().bytes(), "APPMGR.DAT");
        const std::vector<std::string> args = c.make(real.root(), links.root());
        const bool through_shell = args.front() == "-c";
        const auto names_of = [](const fs::path& dir) {
            std::vector<std::string> names;
            for (const auto& entry : fs::recursive_directory_iterator(dir))
                names.push_back(entry.path().lexically_relative(dir).string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> links_before = names_of(links.root());
        const zt::ProcessResult run = zt::run_process(through_shell ? "/bin/sh" : ZEBFIX_EXE, args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr("Backup: " + (real.root() / "APPMGR.BAK").string()));
        EXPECT_EQ(real.read("APPMGR.BAK"), three().bytes());
        EXPECT_EQ(real.read("APPMGR.DAT"), three().patched({0, 2}));
        EXPECT_EQ(names_of(links.root()), links_before);
    }
    EXPECT_FALSE(fs::exists("/dev/stdin.BAK")) << "a backup went beside /dev/stdin";
    EXPECT_FALSE(fs::exists("/dev/APPMGR.BAK"));
}

}  // namespace

namespace {

// A path is read as the kernel reads it: ".." after a linked folder is the
// link target's parent, whether in --file or --drive-c, and a path through
// /proc names the file the process has there. The run patches that file,
// backs it up beside it and names it; the folder the text seems to name is
// left alone.
TEST(EndToEndLinks, ParentStepsAfterALinkedFolderAreTheKernels) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // S is the scratch folder
        const char* cwd;                // under S; nullptr: this process's
        const char* patched;            // the file the kernel reaches, under S
    };
    const Case cases[] = {
        {"--file, .. after a linked folder",
         {"--file", "S/decoy/lnk/../APPMGR.DAT"},
         nullptr,
         "real/APPMGR.DAT"},
        {"--file, .. after a link to a link to a folder",
         {"--file", "S/decoy/chain/../APPMGR.DAT"},
         nullptr,
         "real/APPMGR.DAT"},
        {"--file, relative, .. twice",
         {"--file", "lnk/../deep/../APPMGR.DAT"},
         "decoy",
         "real/APPMGR.DAT"},
        {"--drive-c, .. after a linked folder",
         {"--drive-c", "S/decoy/lnk/.."},
         nullptr,
         "real/_DAT/APPMGR.DAT"},
        {"--drive-c, relative", {"--drive-c", "lnk/.."}, "decoy", "real/_DAT/APPMGR.DAT"},
        {"--drive-c, the process's own working directory",
         {"--drive-c", "/proc/self/cwd"},
         "real",
         "real/_DAT/APPMGR.DAT"},
        {"--file through the process's own working directory",
         {"--file", "/proc/self/cwd/APPMGR.DAT"},
         "real",
         "real/APPMGR.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive scratch;
        const fs::path s = fs::canonical(scratch.root());
        // real/deep is where the links lead; decoy is where the text
        // seems to lead, with files of other bytes.
        fs::create_directories(s / "real" / "deep");
        fs::create_directories(s / "decoy" / "deep");
        for (const char* name : {"real/APPMGR.DAT", "real/_DAT/APPMGR.DAT"})
            scratch.write_appmgr(three().bytes(), name);
        for (const char* name : {"decoy/APPMGR.DAT", "decoy/_DAT/APPMGR.DAT"})
            scratch.write_appmgr(other_bytes(), name);
        fs::create_directory_symlink("../real/deep", s / "decoy" / "lnk");
        fs::create_directory_symlink("lnk", s / "decoy" / "chain");
        const FileTree decoy_before = files_of(s / "decoy");

        std::vector<std::string> given;
        for (const std::string& arg : c.args)
            given.push_back(arg.rfind("S/", 0) == 0 ? (s / arg.substr(2)).string() : arg);
        zt::ProcessOptions options;
        if (c.cwd) options.cwd = (s / c.cwd).string();
        const fs::path patched = s / c.patched;
        const fs::path backup = patched.parent_path() / "APPMGR.BAK";

        std::vector<std::string> list = {"--list"};
        list.insert(list.end(), given.begin(), given.end());
        std::vector<std::string> args = {"--display", "none", "--yes"};
        args.insert(args.end(), given.begin(), given.end());
        const zt::ProcessResult listed = zt::run_process(ZEBFIX_EXE, list, options);
        EXPECT_EQ(listed.exit_code, 0) << listed.err;
        EXPECT_THAT(listed.out, StartsWith("C:\\_DAT\\APPMGR.DAT (" + patched.string() + ")"));
        EXPECT_THAT(listed.out, HasSubstr("Clock"));

        const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args, options);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out, StartsWith("Data file: " + patched.string() + "\n"));
        EXPECT_THAT(run.out, HasSubstr("\nBackup: " + backup.string() + "\n"));
        EXPECT_EQ(zt::e2e::read_file_bytes(patched), three().patched({0, 2}));
        EXPECT_EQ(zt::e2e::read_file_bytes(backup), three().bytes());
        EXPECT_EQ(files_of(s / "decoy"), decoy_before);
    }
}

// A file open in another process but removed has no name in any folder, so
// no backup can go beside it: --file /proc/self/fd/N of it is refused, and
// the file named as its link's text reads ("NAME (deleted)") is not taken
// for it.
TEST(EndToEndLinks, AFileWithNoNameIsRefused) {
    ScratchDrive scratch;
    const fs::path s = fs::canonical(scratch.root());
    scratch.write_appmgr(three().bytes(), "APPMGR.DAT");
    scratch.write_appmgr(other_bytes(), "APPMGR.DAT (deleted)");
    const FileTree before = files_of(s);
    const std::vector<std::vector<std::string>> modes = {
        {"--display", "none", "--yes"}, {"--display", "none", "--yes", "--dry-run"}, {"--list"}};
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode.back());
        scratch.write_appmgr(three().bytes(), "APPMGR.DAT");
        // The shell opens the file as descriptor 3, removes it, then runs
        // zebfix with that descriptor.
        std::vector<std::string> args = {"-c", "exec 3< \"$1\"; rm \"$1\"; shift; exec \"$@\"",
                                         "sh", (s / "APPMGR.DAT").string(), ZEBFIX_EXE};
        args.insert(args.end(), mode.begin(), mode.end());
        args.insert(args.end(), {"--file", "/proc/self/fd/3"});
        const zt::ProcessResult run = zt::run_process("/bin/sh", args);
        EXPECT_EQ(run.exit_code, 70);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "zebfix: /proc/self/fd/3 reaches a file that has no name in any folder (it was "
                  "removed while open), so no backup can go beside it and no other program can "
                  "open it; copy its bytes to a file of their own and give that with --file\n");
        FileTree expected = before;
        expected.erase("APPMGR.DAT");
        EXPECT_EQ(files_of(s), expected);
    }
}

}  // namespace
