// The host's own output files (the trace, screenshots): refused where they
// would land on the data file, never written through planted links, their
// write errors reported, and never inherited by the CGAGRAPH program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using zt::e2e::filer_and_memo;
using zt::e2e::ScratchDrive;

// Three Enters are what a run on filer_and_memo() needs: one for the welcome box, one that agrees
// to patch Filer and one for the closing box. A caller's extra arguments follow these, and its
// options can carry an environment for the child.
zt::ProcessResult patch_with(const ScratchDrive& drive, const std::vector<std::string>& extra,
                             const zt::ProcessOptions& options = {}) {
    std::vector<std::string> args = {"--display",           "none",   "--drive-c",
                                     drive.root().string(), "--keys", "Enter Enter Enter"};
    args.insert(args.end(), extra.begin(), extra.end());
    return zt::run_process(ZEBFIX_EXE, args, options);
}

// Gives bare file names in whatever order the directory iterator yields them, so callers key a map
// by them or only count them. A directory that does not exist makes the iterator throw, which
// fails the test.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

// Each case builds an output path on fresh drives, starts a patch run that would have changed
// Filer's record, and compares all of _DAT with a picture taken just before. The refusal has to
// come ahead of the first write: a file patched first and complained about afterwards would fail
// here.
TEST(EndToEndOutputs, OutputsOnTheDataFileOrInItsFolderAreRefused) {
    struct Case {
        const char* what;
        // The option's value, made on the drive (root) and the scratch
        // space beside it (aside).
        std::function<std::string(const fs::path& root, const fs::path& aside)> make;
        // Kept apart from the path because a trace is a single file while screenshots take a
        // directory, so the same folder has to be guarded through both options.
        const char* option;
    };
    const Case cases[] = {
        {"the data file",
         [](const fs::path& r, const fs::path&) { return (r / "_DAT/APPMGR.DAT").string(); },
         "--trace"},
        {"a link to it",
         [](const fs::path& r, const fs::path& a) {
             // The link lies off the drive, so the text of the path says nothing of _DAT; only
             // following the link shows where the writes would end up.
             fs::create_symlink(r / "_DAT/APPMGR.DAT", a / "t.lnk");
             return (a / "t.lnk").string();
         },
         "--trace"},
        {"a hard link to it",
         [](const fs::path& r, const fs::path& a) {
             // A hard link has no target to follow, so only comparing the identity of the two
             // files can tell that they are one. Making it needs both scratch drives on the same
             // file system; across two, create_hard_link throws.
             fs::create_hard_link(r / "_DAT/APPMGR.DAT", a / "hard.txt");
             return (a / "hard.txt").string();
         },
         "--trace"},
        {"a new file in _DAT",
         [](const fs::path& r, const fs::path&) { return (r / "_DAT/trace.txt").string(); },
         "--trace"},
        {"_DAT reached through a link",
         [](const fs::path& r, const fs::path& a) {
             // trace.txt does not exist yet, so there is no file to compare with: the parent
             // directory has to be resolved to _DAT instead.
             fs::create_directory_symlink(r / "_DAT", a / "data");
             return (a / "data/trace.txt").string();
         },
         "--trace"},
        {"a link to another file in _DAT",
         [](const fs::path& r, const fs::path& a) {
             // The temporary stream is destroyed at the end of the statement, which flushes and
             // closes the file before the link is made and the run starts.
             std::ofstream(r / "_DAT/APPMGR.BAK") << "the backup";
             fs::create_symlink(r / "_DAT/APPMGR.BAK", a / "t.lnk");
             return (a / "t.lnk").string();
         },
         "--trace"},
        {"screenshots into _DAT",
         [](const fs::path& r, const fs::path&) { return (r / "_DAT").string(); }, "--screenshots"},
        {"screenshots below _DAT",
         [](const fs::path& r, const fs::path&) { return (r / "_DAT/shots").string(); },
         "--screenshots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        ScratchDrive aside;
        drive.write_appmgr(filer_and_memo().bytes());
        // This has to come before the picture of _DAT is taken, since a case may add files there
        // itself, as the one with APPMGR.BAK does; taken earlier, the picture would differ for a
        // reason that is not the run's.
        const std::string value = c.make(drive.root(), aside.root());
        // Maps each name to its contents, so a file added, removed or rewritten by the run makes
        // the two pictures differ.
        const auto files_of_dat = [&] {
            std::map<std::string, std::string> files;
            for (const std::string& name : entries(drive.root() / "_DAT"))
                files[name] = zt::e2e::read_file_text(drive.root() / "_DAT" / name);
            return files;
        };
        const auto before = files_of_dat();
        const zt::ProcessResult run = patch_with(drive, {c.option, value});
        EXPECT_EQ(run.exit_code, 70);
        EXPECT_THAT(run.err, HasSubstr("will not write"));
        // Compared with freshly built bytes rather than the picture, so this also shows that
        // preparing the links left the data file alone.
        EXPECT_EQ(drive.read(), filer_and_memo().bytes());
        EXPECT_EQ(files_of_dat(), before);
    }
}

// Outputs named in any way that lands on a file of the data folder (a
// backup included) or that are no regular file: refused at once, before
// anything is cut, written or backed up, and no FIFO is waited on.
TEST(EndToEndOutputs, OutputsOnAnyFileOfTheDataFolderOrNoRegularFileAreRefusedAtOnce) {
    struct Case {
        const char* what;
        // The arguments after --display none --yes; the data file is
        // root/_DAT/APPMGR.DAT, with APPMGR.BAK beside it, and aside/ is
        // scratch space off the drive.
        std::function<std::vector<std::string>(const fs::path& root, const fs::path& aside)> args;
        // A refused trace or screenshot path ends with 70, a key file that cannot be used with 64:
        // the first is an output of the run, the second part of its input.
        int exit_code;
        // A piece of the error stream that names the reason, so a run refused on other grounds
        // does not pass for the expected one.
        const char* says;
    };
    const auto drive_c = [](const fs::path& r) {
        return std::vector<std::string>{"--drive-c", r.string()};
    };
    // Names the data file alone, without a drive. The folder to guard then has to be worked out
    // from the file's own path, which is why several cases come once in each form.
    const auto lone = [](const fs::path& r) {
        return std::vector<std::string>{"--file", (r / "_DAT/APPMGR.DAT").string()};
    };
    // Takes its first list by value, so appending changes only the copy that is returned.
    const auto with = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"a trace hard-linked to the backup",
         [&](const fs::path& r, const fs::path& a) {
             fs::create_hard_link(r / "_DAT/APPMGR.BAK", a / "trace.txt");
             return with(drive_c(r), {"--trace", (a / "trace.txt").string()});
         },
         70, "the same file as APPMGR.BAK in the data folder"},
        {"--file: a trace hard-linked to the backup beside it",
         [&](const fs::path& r, const fs::path& a) {
             fs::create_hard_link(r / "_DAT/APPMGR.BAK", a / "trace.txt");
             return with(lone(r), {"--trace", (a / "trace.txt").string()});
         },
         70, "the same file as APPMGR.BAK in the data folder"},
        {"--file: a new trace in the file's folder",
         [&](const fs::path& r, const fs::path&) {
             return with(lone(r), {"--trace", (r / "_DAT/trace.txt").string()});
         },
         70, "it lies in the data file's folder"},
        {"--file: screenshots into the file's folder, reached through a link",
         [&](const fs::path& r, const fs::path& a) {
             fs::create_directory_symlink(r / "_DAT", a / "shots");
             return with(lone(r), {"--screenshots", (a / "shots").string()});
         },
         70, "it lies in the data file's folder"},
        {"--file through a link: a trace beside the file it leads to",
         [&](const fs::path& r, const fs::path& a) {
             // The folder that counts is the one the link leads to, root/_DAT, and not aside/,
             // where the link itself lies. A check on the unresolved --file path would let this
             // trace through.
             fs::create_symlink(r / "_DAT/APPMGR.DAT", a / "data.lnk");
             return std::vector<std::string>{"--file", (a / "data.lnk").string(), "--trace",
                                             (r / "_DAT/trace.txt").string()};
         },
         70, "it lies in the data file's folder"},
        {"a trace FIFO no one reads",
         [&](const fs::path& r, const fs::path& a) {
             // Opening a FIFO for writing normally waits until a reader opens it, and no one does
             // here. The kind of file has to be found out without such an open, or the run would
             // hang until the timeout.
             mkfifo((a / "fifo").c_str(), 0600);
             return with(drive_c(r), {"--trace", (a / "fifo").string()});
         },
         70, "it is a FIFO, not a regular file"},
        {"a trace FIFO through a link",
         [&](const fs::path& r, const fs::path& a) {
             mkfifo((a / "fifo").c_str(), 0600);
             // The link itself is no FIFO; the kind that matters is that of the file at its end.
             fs::create_symlink(a / "fifo", a / "fifo.lnk");
             return with(drive_c(r), {"--trace", (a / "fifo.lnk").string()});
         },
         70, "it is a FIFO, not a regular file"},
        {"a trace on /dev/null",
         [&](const fs::path& r, const fs::path&) {
             return with(drive_c(r), {"--trace", "/dev/null"});
         },
         70, "it is a device, not a regular file"},
        {"a trace on /dev/full",
         [&](const fs::path& r, const fs::path&) {
             return with(drive_c(r), {"--trace", "/dev/full"});
         },
         70, "it is a device, not a regular file"},
        {"screenshots into a FIFO",
         [&](const fs::path& r, const fs::path& a) {
             mkfifo((a / "fifo").c_str(), 0600);
             return with(drive_c(r), {"--screenshots", (a / "fifo").string()});
         },
         70, "as the screenshot directory: it is a FIFO, not a directory"},
        {"screenshots into /dev/null",
         [&](const fs::path& r, const fs::path&) {
             return with(drive_c(r), {"--screenshots", "/dev/null"});
         },
         70, "as the screenshot directory: it is a character device, not a directory"},
        {"screenshots into a file",
         [&](const fs::path& r, const fs::path& a) {
             std::ofstream(a / "notes.txt") << "notes";
             return with(drive_c(r), {"--screenshots", (a / "notes.txt").string()});
         },
         70, "as the screenshot directory: it is a regular file, not a directory"},
        {"a key file that is a FIFO",
         [&](const fs::path& r, const fs::path& a) {
             // The same wait from the other side: opening a FIFO for reading normally blocks until
             // a writer comes.
             mkfifo((a / "keys").c_str(), 0600);
             return with(drive_c(r), {"--keys-file", (a / "keys").string()});
         },
         64, "it is a FIFO"},
        // Paths the host cannot follow are named for what they are.
        {"screenshots into a link loop",
         [&](const fs::path& r, const fs::path& a) {
             // Relative targets are resolved from the link's own folder, so aside/a leads to
             // aside/b and back again. Neither target has to exist when its link is made, which is
             // what lets the loop be built.
             fs::create_directory_symlink("b", a / "a");
             fs::create_directory_symlink("a", a / "b");
             return with(drive_c(r), {"--screenshots", (a / "a").string()});
         },
         70, "as the screenshot directory: Too many levels of symbolic links (a loop of links"},
        {"screenshots into a link that leads nowhere",
         [&](const fs::path& r, const fs::path& a) {
             // Nothing named gone is ever made in aside/, so the link exists while its target does
             // not.
             fs::create_directory_symlink("gone", a / "shots");
             return with(drive_c(r), {"--screenshots", (a / "shots").string()});
         },
         70, "as the screenshot directory: it is a link that leads nowhere"},
        {"a key file in a link loop",
         [&](const fs::path& r, const fs::path& a) {
             fs::create_symlink("b", a / "a");
             fs::create_symlink("a", a / "b");
             return with(drive_c(r), {"--keys-file", (a / "a").string()});
         },
         64, "Too many levels of symbolic links (a loop of links"},
        {"a key file's path too long",
         [&](const fs::path& r, const fs::path& a) {
             // Each step adds 201 bytes, so a root of 20 bytes grows to 4040 after twenty steps
             // and stops at 4241 after the next, past the 4095 the message names. The added names
             // are 200 bytes each, below the usual limit of 255 for one name, so only the whole
             // path is too long.
             std::string path = a.string();
             while (path.size() < 4100) path += "/" + std::string(200, 'k');
             return with(drive_c(r), {"--keys-file", path});
         },
         64, "File name too long (path too long: the host allows 4095 bytes in a path"},
        {"a trace's path too long",
         [&](const fs::path& r, const fs::path& a) {
             std::string path = a.string();
             while (path.size() < 4100) path += "/" + std::string(200, 't');
             return with(drive_c(r), {"--trace", path});
         },
         70, "File name too long (path too long: the host allows 4095 bytes in a path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        ScratchDrive aside;
        drive.write_appmgr(filer_and_memo().bytes());
        // The backup is there before the run, with bytes unlike the data file's, so replacing it
        // with a new backup would show.
        drive.write_appmgr({'b', 'a', 'k'}, "_DAT/APPMGR.BAK");
        std::vector<std::string> args = {"--display", "none", "--yes"};
        const std::vector<std::string> extra = c.args(drive.root(), aside.root());
        args.insert(args.end(), extra.begin(), extra.end());
        zt::ProcessOptions bounded;
        // Turns a run that waits on a FIFO into a failed check instead of a test that never ends.
        bounded.timeout = std::chrono::seconds(10);
        const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args, bounded);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(drive.read(), filer_and_memo().bytes());
        EXPECT_EQ(drive.read("_DAT/APPMGR.BAK"), (std::vector<uint8_t>{'b', 'a', 'k'}));
        // The two are APPMGR.DAT and APPMGR.BAK. A third entry would be a trace, a screenshot
        // folder or a temporary file left behind by a refused run.
        EXPECT_EQ(entries(drive.root() / "_DAT").size(), 2u);
    }
}

// Three runs share one drive. The first has to replace links at the names of the pictures, the
// second has to refuse a trace link to a device, and the third has to follow a trace link to an
// ordinary file.
TEST(EndToEndOutputs, PlantedLinksAreNeverWrittenThrough) {
    ScratchDrive drive;
    ScratchDrive aside;
    drive.write_appmgr(filer_and_memo().bytes());
    const fs::path victim = aside.root() / "victim";
    std::ofstream(victim) << "keep";

    // Links where the pictures go are replaced, never followed.
    const fs::path shots = aside.root() / "shots";
    fs::create_directory(shots);
    // The first screenshot is a picture and a text file of the same number, so both names are
    // taken by links to the victim before the run.
    fs::create_symlink(victim, shots / "0001.png");
    fs::create_symlink(victim, shots / "0001.txt");
    zt::ProcessResult run = patch_with(drive, {"--screenshots", shots.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(zt::e2e::read_file_text(victim), "keep");
    // is_symlink looks at the name itself without following it, so this shows that a new file took
    // the link's place.
    EXPECT_FALSE(fs::is_symlink(shots / "0001.png"));
    EXPECT_THAT(zt::e2e::read_file_text(shots / "0001.png"), ::testing::StartsWith("\x89PNG"));
    // With the mode any new file of the user's gets, not the temporary's.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is cleared for a moment and put back at once.
    // With a mask of 022 the picture's mode has to be 0666 & ~022 = 0644.
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(shots / "0001.png").permissions()), 0666 & ~mask);

    // A trace link to something other than a regular file is refused; one
    // to the user's own file is the user's choice.
    const fs::path device_link = aside.root() / "null.lnk";
    fs::create_symlink("/dev/null", device_link);
    run = patch_with(drive, {"--trace", device_link.string()});
    EXPECT_EQ(run.exit_code, 70);
    EXPECT_THAT(run.err, HasSubstr("not a regular file"));
    const fs::path own = aside.root() / "own.txt";
    std::ofstream(own) << "old";
    fs::create_symlink(own, aside.root() / "own.lnk");
    // The first run cleared Filer's bit, so the file is written anew to give this run a record to
    // ask about.
    drive.write_appmgr(filer_and_memo().bytes());
    run = patch_with(drive, {"--trace", (aside.root() / "own.lnk").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The trace begins where "old" stood, so the target was overwritten through the link and not
    // appended to.
    EXPECT_THAT(zt::e2e::read_file_text(own), ::testing::StartsWith("INT=5F"));
}

TEST(EndToEndOutputs, ATraceThatCannotBeWrittenIsReported) {
    // A file-size limit that the data file and its backup keep below, and
    // the trace passes: its writes fail instead of the process dying.
    const std::string prlimit = zt::find_program("prlimit");
    if (prlimit.empty()) GTEST_SKIP() << "no prlimit";
    ScratchDrive drive;
    ScratchDrive aside;
    drive.write_appmgr(filer_and_memo().bytes());
    const fs::path trace = aside.root() / "trace.txt";
    // prlimit sets the limit and then runs zebfix in its place, so the limit holds for every file
    // the run writes. Records of 115 bytes start at offset 4, so two of them end at 234, far below
    // 4096, while the trace of a whole run grows past it.
    const zt::ProcessResult run = zt::run_process(
        prlimit, {"--fsize=4096", ZEBFIX_EXE, "--display", "none", "--drive-c",
                  drive.root().string(), "--keys", "Enter Enter Enter", "--trace", trace.string()});
    // The records were patched: the status says so, the error stream says
    // the trace is lost.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("'" + trace.string() + "' could not be written whole"));
    EXPECT_EQ(drive.read(), filer_and_memo().patched({0}));
    EXPECT_EQ(zt::e2e::read_file_bytes(drive.root() / "_DAT/APPMGR.BAK"), filer_and_memo().bytes());
}

TEST(EndToEndOutputs, TheCgagraphProgramInheritsNoFileOfTheRun) {
    ScratchDrive drive;
    ScratchDrive aside;
    drive.write_appmgr(filer_and_memo().bytes());
    const fs::path listing = aside.root() / "fds.txt";
    const fs::path tsr = drive.root() / "CGA.COM";
    // In the script $$ is the shell's own process number, so the listing shows the descriptors the
    // shell was started with, each with the file it leads to. Appending keeps the listings of
    // earlier runs when the program is started more than once.
    std::ofstream(tsr) << "#!/bin/sh\nls -l /proc/$$/fd >> '" << listing.string() << "'\n";
    fs::permissions(tsr, fs::perms::owner_all);
    zt::ProcessOptions options;
    options.env["CGAGRAPH"] = "C:\\CGA";
    const zt::ProcessResult run =
        patch_with(drive,
                   {"--graphics", "tsr", "--trace", (aside.root() / "trace.txt").string(),
                    "--screenshots", (aside.root() / "shots").string()},
                   options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string fds = zt::e2e::read_file_text(listing);
    // The shell holds its script open, so its name has to turn up. Without this check an empty
    // listing, from a program that never ran, would pass the search below.
    ASSERT_THAT(fds, HasSubstr("CGA.COM"));
    for (const char* leak : {"trace.txt", "APPMGR.DAT", "shots", "zebfix-e2e"}) {
        for (const std::string& line : zt::e2e::lines_of(fds)) {
            // The script itself, and the listing's own redirection.
            if (line.find("CGA.COM") != std::string::npos) continue;
            if (line.find("fds.txt") != std::string::npos) continue;
            EXPECT_EQ(line.find(leak), std::string::npos) << line;
        }
    }
}

}  // namespace
