// The real executables' other jobs end to end: the command line, --list,
// --demo, --screenshots and the inputbox example.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <regex>

#include "host/command_line/options.h"
#include "support/e2e_boxes.h"
#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/png_image.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using zt::e2e::App;
using zt::e2e::DataFile;
using zt::e2e::filer_and_memo;
using zt::e2e::lines_of;
using zt::e2e::run_zebfix;
using zt::e2e::ScratchDrive;
using zt::e2e::ZebfixRun;

// Starts the built programs as separate processes and checks what a caller sees: the exit code,
// the two output streams and the files left behind. Tests that need a data file build its bytes
// with DataFile, put them on a ScratchDrive of their own and, where the file must survive, read it
// back and compare. Boxes are answered by a key script, so the number and order of keys in --keys
// must match the boxes the run puts up. Expected texts are often compared whole, so rewording a
// message in a program means changing it here too.
const std::string USER_ABORT = "Fatal error: User abort\n";

// A bad command line, found while parsing or while the settings are made,
// is said on the error stream, escaped, with the way to the help, and the
// run goes no further (what each one is told: HostOptions tests).
TEST(EndToEndOptions, BadCommandLinesGiveUsage) {
    struct Case {
        const char* exe;
        std::vector<std::string> args;
        std::string err;
    };
    // The escape case passes a real 1Bh byte in the argument and expects the four characters \x1B
    // back, so that a terminal showing the message does not act on it. The two key file cases
    // depend on /nonexistent being absent from the machine that runs the tests.
    const Case cases[] = {
        {ZEBFIX_EXE,
         {"--model", "97"},
         "zebfix: --model must be 95, 100 or none, not '97'\n"
         "Try 'zebfix --help' for the options.\n"},
        {ZEBFIX_EXE,
         {"--keys-file", "/nonexistent/keys.txt"},
         "zebfix: cannot read the key file '/nonexistent/keys.txt': No such file or directory\n"
         "Try 'zebfix --help' for the options.\n"},
        {ZEBFIX_EXE,
         {"--bogus\x1b[2J"},
         "zebfix: unknown option '--bogus\\x1B[2J'\n"
         "Try 'zebfix --help' for the options.\n"},
        {ZEBFIX_EXE,
         {"--list", "--demo"},
         "zebfix: --demo and --list cannot be combined\n"
         "Try 'zebfix --help' for the options.\n"},
        {INPUTBOX_EXE,
         {"--demo"},
         "inputbox: unknown option '--demo'\n"
         "Try 'inputbox --help' for the options.\n"},
        {INPUTBOX_EXE,
         {"--keys-file", "/nonexistent/keys.txt"},
         "inputbox: cannot read the key file '/nonexistent/keys.txt': No such file or directory\n"
         "Try 'inputbox --help' for the options.\n"},
    };
    for (const Case& c : cases) {
        // Names the arguments in a failure message, since the checks below are the same lines for
        // all cases.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        zt::ProcessResult r = zt::run_process(c.exe, c.args);
        EXPECT_EQ(r.exit_code, 64);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Whether the help has an entry for the option: a line that starts with its
// name, not a mention in some other option's text ("--keys" in "--keys-file").
bool has_help_entry(const std::string& help, std::string_view name) {
    // Each line is taken by copy because a short spelling is cut out of it. In "  -h, --help" the
    // four characters from index 2, "-h, ", go, which leaves "  --help". The size test comes first
    // so that indexes 3 and 4 exist, and a line that opens with a long name has '-' at index 3 and
    // is left alone.
    for (std::string line : lines_of(help)) {
        // After its other spelling ("  -h, --help").
        if (line.size() > 6 && line.starts_with("  -") && line[3] != '-' && line[4] == ',')
            line.erase(2, 4);
        const std::string head = "  " + std::string(name);
        // An entry may stand alone on its line, with its text starting on the next, or be followed
        // by a space and its value or text.
        if (line == head || line.starts_with(head + " ")) return true;
    }
    return false;
}

TEST(EndToEndOptions, HelpNamesEveryUserOptionWithin80Columns) {
    const zt::ProcessResult zebfix = zt::run_process(ZEBFIX_EXE, {"--help"});
    const zt::ProcessResult example = zt::run_process(INPUTBOX_EXE, {"--help"});
    // The table points at the two results instead of copying them, so both must outlive the loop.
    const std::pair<const zt::ProcessResult*, zh::OptionSet> helps[] = {
        {&zebfix, zh::OptionSet::zebfix}, {&example, zh::OptionSet::machine_only}};
    for (const auto& [help, set] : helps) {
        EXPECT_EQ(help->exit_code, 0);
        EXPECT_EQ(help->err, "");
        // Each program's user options are listed; options for tests and
        // those of the other program are not, though they keep working.
        for (const zh::OptionSpec& option : zh::option_table()) {
            // The comparison works both ways: a user option missing from the help fails, and so
            // does a test option or the other program's option that turns up in it.
            const bool listed = option.offered_in(set) && option.audience == zh::Audience::user;
            EXPECT_EQ(has_help_entry(help->out, option.name), listed) << option.name << " in\n"
                                                                      << help->out;
        }
        // size() counts bytes, which equals columns for plain ASCII; a multibyte character in the
        // help would count as wider than it shows.
        for (const std::string& line : lines_of(help->out)) EXPECT_LE(line.size(), 80u) << line;
    }
    // Stricter than the table check above, which looks only at the start of lines: this name may
    // not be mentioned anywhere in the text.
    EXPECT_THAT(zebfix.out, Not(HasSubstr("--crash-after-bytes")));
}

// An owner finds the data file, the run's own switches and the display
// first; the handheld's settings, the key script, the trace and the
// screenshots come after every one of them.
TEST(EndToEndOptions, HelpListsTheOwnersOptionsFirst) {
    const std::string help = zt::run_process(ZEBFIX_EXE, {"--help"}).out;
    // Gives the offset of an option's entry, so a smaller result means nearer the top. The newline
    // and two spaces in front tie the match to the start of a line. A name that is not found fails
    // here and yields npos, the largest size_t, so it also counts as after everything else.
    const auto at = [&](const std::string& name) {
        const size_t found = help.find("\n  " + name + " ");
        EXPECT_NE(found, std::string::npos) << name;
        return found;
    };
    EXPECT_LT(at("--drive-c"), at("--file"));
    const size_t handheld = at("--model");
    // Moves along the list as each option is found, which demands exactly this order: --file,
    // --dry-run, --yes and so on to --display. Because the offsets only rise, comparing the last
    // one with --model covers those before it.
    size_t last_owner = at("--file");
    for (const char* owner :
         {"--dry-run", "--yes", "--list", "--force", "--no-backup", "--display"}) {
        EXPECT_LT(last_owner, at(owner)) << owner;
        last_owner = at(owner);
    }
    EXPECT_LT(last_owner, handheld);
    // These need only follow --model; their order among themselves is free.
    for (const char* later : {"--graphics", "--keys", "--keys-file", "--trace", "--screenshots"})
        EXPECT_LT(handheld, at(later)) << later;
}

TEST(EndToEndOptions, VersionIsTheProjectVersion) {
    // Checks the macro itself first, because the programs' output is compared with the same macro
    // below and a malformed version could otherwise match itself.
    EXPECT_THAT(PROJECT_VERSION, ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
    for (const auto& [exe, name] : {std::pair{ZEBFIX_EXE, "zebfix"}, {INPUTBOX_EXE, "inputbox"}}) {
        zt::ProcessResult r = zt::run_process(exe, {"--version"});
        EXPECT_EQ(r.exit_code, 0);
        // The macro is a string literal, so it joins with the literals on either side of it at
        // compile time.
        EXPECT_EQ(r.out, std::string(name) + " " PROJECT_VERSION "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(EndToEndOptions, MachineSetUpFailures) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    // Each of these command lines is well formed and fails only when the machine is set up, hence
    // exit code 70 and not the 64 of a usage error. All of them share one drive, so the checks
    // after the loop cover the whole set.
    const std::vector<std::vector<std::string>> failing = {
        {"--drive-c", (drive.root() / "missing").string()},
        {"--drive-c", drive.appmgr().string()},  // a file, not a directory
        {"--drive-c", drive.root().string(), "--trace", "/nonexistent/dir/trace.txt"},
        {"--drive-c", drive.root().string(), "--screenshots", drive.appmgr().string()},
        {"--drive-c", drive.root().string(), "--screenshots",
         (drive.root() / "missing" / "shots").string()},               // parents are not made
        {"--drive-c", drive.root().string(), "--display", "braille"},  // no terminal here
        {"--drive-c", drive.root().string(), "--display", "text"},
        {"--drive-c", drive.root().string(), "--display", "window"},  // no display server
    };
    for (const auto& args : failing) {
        SCOPED_TRACE(::testing::PrintToString(args));
        zt::ProcessResult r = zt::run_process(ZEBFIX_EXE, args);
        EXPECT_EQ(r.exit_code, 70);
        EXPECT_THAT(r.err, StartsWith("zebfix: "));
    }
    EXPECT_EQ(drive.read(), filer_and_memo().bytes());
    // The missing directory was named both as a drive and as the parent of a screenshot folder,
    // and neither use may create it.
    EXPECT_FALSE(fs::exists(drive.root() / "missing"));

    // The example program checks its drive C: the same way, before anything opens.
    const std::string missing = (drive.root() / "missing").string();
    const std::string file = drive.appmgr().string();
    const std::pair<std::string, std::string> examples[] = {
        {missing, "inputbox: cannot use '" + missing + "' as drive C: it does not exist\n"},
        {file, "inputbox: cannot use '" + file + "' as drive C: it is not a directory\n"},
    };
    for (const auto& [root, err] : examples) {
        // The trace path itself is writable, so if the program opened its trace before checking
        // the drive, the file would exist afterwards.
        const std::string trace = (drive.root() / "trace.txt").string();
        zt::ProcessResult r = zt::run_process(
            INPUTBOX_EXE, {"--display", "none", "--drive-c", root, "--trace", trace});
        EXPECT_EQ(r.exit_code, 70) << root;
        EXPECT_EQ(r.err, err);
        EXPECT_FALSE(fs::exists(trace)) << "no trace is opened for a drive that cannot be used";
    }
}

TEST(EndToEndOptions, AutoDisplayWithoutTerminalOrServerIsHeadless) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    // No --display: with neither a terminal nor a display server the run
    // takes the script's keys only, so it ends when they run out.
    zt::ProcessResult r =
        zt::run_process(ZEBFIX_EXE, {"--drive-c", drive.root().string(), "--keys", "Enter"});
    // The single Enter answers the welcome box; the question for Filer then finds the script
    // empty.
    EXPECT_EQ(r.exit_code, 65);
    EXPECT_THAT(r.err, HasSubstr("key script has run out"));
}

// Names no application has (a control byte, no terminator) are listed
// escaped, and the run's verdict on them follows the records.
TEST(EndToEndList, PrintsRecordsAndReadsOnly) {
    ScratchDrive drive;
    // A record counts as uncloseable when bit 0010h of its flags is set: 0019h, FFFFh and 0010h
    // have it, 0001h does not, which gives three of the four. The false in the last App leaves its
    // name without a terminator.
    DataFile file = DataFile()
                        .app("Filer", 0x0019)
                        .app("Memo", 0x0001)
                        .app("Tab\there", 0xFFFF)
                        .app(App{"Long", 0x0010, false})
                        .trailer({1, 2, 3});
    drive.write_appmgr(file.bytes());
    zt::ProcessResult r =
        zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", drive.root().string()});
    // The listing is printed in full even though the run fails, so a script must look at the exit
    // code and not only at the output.
    EXPECT_EQ(r.exit_code, 70);
    // Records 2 and 3 both have bad names, but the message names only the first of them.
    EXPECT_EQ(r.err, "zebfix: " + drive.appmgr().string() +
                         " does not look like an application manager file: it holds no "
                         "application record at index 2: its name holds the control byte 09h "
                         "before its terminating NUL; copy it off the palmtop again, or give "
                         "--force to run the program on it as it is\n");
    std::vector<std::string> lines = lines_of(r.out);
    // Stops the test here if the count is off, since the lines are indexed below. The eight are
    // the title, the column heading, four records, the totals and the note on trailing bytes.
    ASSERT_EQ(lines.size(), 8u) << r.out;
    EXPECT_THAT(lines[0], StartsWith("C:\\_DAT\\APPMGR.DAT ("));
    EXPECT_THAT(lines[0], ::testing::EndsWith("): record_count 4"));
    EXPECT_EQ(lines[1], "Index  Flags  Uncloseable  Name");
    EXPECT_EQ(lines[2], "    0  0019   yes          Filer");
    EXPECT_EQ(lines[3], "    1  0001   no           Memo");
    EXPECT_EQ(lines[4], "    2  FFFF   yes          Tab\\x09here");
    // With no terminator the name is shown to its full length, 4 letters and 101 fillers, 105
    // characters in all.
    EXPECT_EQ(lines[5], "    3  0010   yes          Long" + std::string(101, 'X'));
    EXPECT_EQ(lines[6],
              "4 records, 3 uncloseable (Filer, Tab\\x09here, Long" + std::string(101, 'X') + ")");
    EXPECT_EQ(lines[7], "3 bytes follow the records");
    EXPECT_EQ(drive.read(), file.bytes());
}

TEST(EndToEndList, ProblemsWithTheFile) {
    struct Case {
        const char* what;
        // No value means that no file is written, which also leaves the drive without a _DAT
        // folder.
        std::optional<std::vector<uint8_t>> bytes;
        int exit_code;
        std::string out_has;
        std::string err_has;
    };
    // With a count of 3 and one whole record, that record is still listed before the run fails. A
    // count of -2 is stored as FFFEh (65536 - 2 = 65534); read as signed it means no records, so
    // the one present is not listed and the run succeeds.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 70, "", "has no _DAT folder"},
        {"shorter than its header", std::vector<uint8_t>{0x01, 0x00}, 70, "", "header"},
        {"fewer records than counted", DataFile().app("Filer", 0x10).record_count(3).bytes(), 70,
         "    0  0010   yes          Filer", "hold only 1 whole one"},
        {"negative count", DataFile().app("Filer", 0x10).record_count(-2).bytes(), 0,
         "record_count -2 (FFFEh read as a signed 16-bit number)\n0 records, 0 uncloseable\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        if (c.bytes) drive.write_appmgr(*c.bytes);
        zt::ProcessResult r =
            zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", drive.root().string()});
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_THAT(r.out, HasSubstr(c.out_has));
        EXPECT_THAT(r.err, HasSubstr(c.err_has));
        // A drive that was given no file has nothing to read back.
        if (c.bytes) {
            EXPECT_EQ(drive.read(), *c.bytes);
        }
    }
}

TEST(EndToEndDemo, PrintsEveryRecordBeforeAndNow) {
    ScratchDrive scratch;  // somewhere for the trace
    const fs::path trace = scratch.root() / "trace.txt";
    // Six keys for five boxes: Enter for the welcome, Enter for Yes to Filer, Tab and Enter for No
    // to Phone Book, Enter for Yes to HP Calc, and Enter for the closing note.
    zt::ProcessResult r =
        zt::run_process(ZEBFIX_EXE, {"--demo", "--display", "none", "--trace", trace.string(),
                                     "--keys", "Enter Enter Tab Enter Enter Enter"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Demo: a sample C:\\_DAT\\APPMGR.DAT alone on drive C:, in a temporary file that "
              "is not kept\n"
              "Index  Name              Before       Now\n"
              "    0  Filer             uncloseable  made closeable\n"
              "    1  Appointment Book  closeable    closeable\n"
              "    2  Phone Book        uncloseable  left uncloseable\n"
              "    3  Lotus 1-2-3       closeable    closeable\n"
              "    4  Calculator        closeable    closeable\n"
              "    5  Memo              closeable    closeable\n"
              "    6  HP Calc           uncloseable  made closeable\n"
              "    7  World Time        closeable    closeable\n"
              "3 records uncloseable: 2 made closeable, 1 left uncloseable.\n"
              "No backup: the sample is not kept.\n");
    // The five closeable records raise no question, so only three questions stand between the
    // welcome and the closing box.
    EXPECT_EQ(zt::e2e::boxes_shown(lines_of(zt::e2e::read_file_text(trace))),
              (std::vector<std::string>{"welcome", "question:Filer", "question:Phone Book",
                                        "question:HP Calc", "closing"}));
}

TEST(EndToEndDemo, AbortStillPrintsTheUnchangedTable) {
    // Tab moves off the welcome box's default button, and Enter then aborts before any question is
    // asked, so all three uncloseable records stay as they were.
    zt::ProcessResult r =
        zt::run_process(ZEBFIX_EXE, {"--demo", "--display", "none", "--keys", "Tab Enter"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, USER_ABORT);
    EXPECT_THAT(r.out, HasSubstr("    0  Filer             uncloseable  left uncloseable\n"));
    EXPECT_THAT(r.out, HasSubstr("3 records uncloseable: 0 made closeable, 3 left uncloseable.\n"
                                 "The run ended early (exit code 2)"));
}

TEST(EndToEndDemo, ATemporaryDirectoryThatIsMissingIsNamed) {
    ScratchDrive scratch;
    const fs::path missing = scratch.root() / "missing";
    zt::ProcessOptions env;
    env.env["TMPDIR"] = missing.string();
    // No key script is needed, because the run stops before it shows a box.
    zt::ProcessResult r = zt::run_process(ZEBFIX_EXE, {"--demo", "--display", "none"}, env);
    EXPECT_EQ(r.exit_code, 70);
    // The directory to fix, not the random name that was tried in it.
    EXPECT_EQ(r.err, "zebfix: cannot make a temporary file in " + missing.string() +
                         ": No such file or directory\n");
    // The table's heading must not appear for a sample that was never made.
    EXPECT_EQ(r.out, "");
}

TEST(EndToEndScreenshots, OnePictureForEachKeyReadAndOneAtTheEnd) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    const fs::path shots = drive.root() / "shots";
    ZebfixRun run = run_zebfix(drive, "Enter Enter Enter", {"--screenshots", shots.string()});
    ASSERT_EQ(run.process.exit_code, 0);

    // Counts the keyboard reads in the trace: BIOS interrupt 16h with AH=00h, or AH=10h for the
    // extended keyboard. rfind with position 0 tests only the start of the line.
    size_t key_reads = 0;
    for (const std::string& line : run.trace)
        if (line.rfind("INT=16 AX=1000", 0) == 0 || line.rfind("INT=16 AX=0000", 0) == 0)
            ++key_reads;
    // One read for each Enter: the welcome, the question for Filer and the closing note. The
    // expected four pictures rest on this number.
    ASSERT_EQ(key_reads, 3u);
    size_t pictures = 0, texts = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(shots)) {
        // The comparison adds 1 when it holds and 0 when not.
        pictures += file.path().extension() == ".png";
        texts += file.path().extension() == ".txt";
    }
    EXPECT_EQ(pictures, key_reads + 1);
    EXPECT_EQ(texts, pictures);

    // The first shows the welcome box, whose window has its corner at
    // (104, 34) and is 432 pixels wide: its top frame line starts there and
    // is dark all along, and the screen above it is light.
    zt::GrayImage first;
    // Stops here if the picture cannot be read, before its pixels are examined.
    ASSERT_TRUE(zt::read_png(shots / "0001.png", first));
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 200);
    // The span takes in both end columns: 102 to 535 is 434 pixels, two light ones at 102 and 103,
    // then 432 dark ones from 104. In the result '#' is dark, '.' is light, and a row ends with a
    // newline.
    EXPECT_EQ(first.grid(102, 34, 535, 34), ".." + std::string(432, '#') + "\n");
    std::string blank;
    for (int row = 0; row <= 20; ++row) blank += std::string(640, '.') + "\n";
    EXPECT_EQ(first.grid(0, 0, 639, 20), blank) << "the top of the screen is not blank";
    // Pictures are numbered from 0001 without a gap, so four pictures end at 0004.
    EXPECT_TRUE(fs::exists(shots / "0004.png"));
    EXPECT_FALSE(fs::exists(shots / "0005.png"));
}

TEST(EndToEndInputbox, PrintsTextAndResult) {
    struct Case {
        const char* keys;
        std::string out;
    };
    // The number printed tells how the box was left: 1 or 2 by a button, -2 by Esc, -1 by F10.
    // Backspace takes the y off "x y", and the quotes in the output show that the space before it
    // stays.
    const std::vector<Case> cases = {
        {"\"Ada\" Enter Enter", "text=\"Ada\" result=1\n"},
        {"\"Bob\" Tab Tab Enter", "text=\"Bob\" result=2\n"},
        {"\"Cy\" Esc", "text=\"Cy\" result=-2\n"},
        {"\"x y\" Backspace F10", "text=\"x \" result=-1\n"},
        {"Enter Enter", "text=\"\" result=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScratchDrive drive;
        zt::ProcessResult r = zt::run_process(
            INPUTBOX_EXE,
            {"--display", "none", "--drive-c", drive.root().string(), "--keys", c.keys});
        // Cancelling with Esc is no failure: the exit code is 0 for every case, and only the
        // printed result tells them apart.
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
    // Without the graphics service the program ends before the box.
    ScratchDrive drive;
    zt::ProcessResult absent = zt::run_process(
        INPUTBOX_EXE,
        {"--display", "none", "--drive-c", drive.root().string(), "--graphics", "absent"});
    // No keys are given here, and the exit code is 1 rather than the 65 of a run that waits for
    // one, which shows that the program stopped first.
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_EQ(absent.err, "Fatal error: ZEB Init failed\n");
    EXPECT_EQ(absent.out, "");
    // The machine's own messages carry the example's name.
    zt::ProcessResult no_keys =
        zt::run_process(INPUTBOX_EXE, {"--display", "none", "--drive-c", drive.root().string()});
    EXPECT_EQ(no_keys.exit_code, 65);
    // Being given no keys is worded differently from a script that has run out, though both exit
    // with 65.
    EXPECT_EQ(no_keys.err, "inputbox: the program waits for a key, but it was given no keys\n");
}

}  // namespace
