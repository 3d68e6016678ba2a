// End-to-end patch runs of the real zebfix executable on temporary drives:
// exit code, error stream, the data file byte for byte, and which boxes
// appeared (from the --trace file).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "machine/dos.h"
#include "support/draw_trace.h"
#include "support/e2e_boxes.h"
#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using zt::e2e::App;
using zt::e2e::DataFile;
using zt::e2e::filer_and_memo;
using zt::e2e::run_zebfix;
using zt::e2e::ScratchDrive;
using zt::e2e::ZebfixRun;

// The boxes of a run on filer_and_memo() in which Filer is declined. Memo gets no question, as its
// bit is not set, and the no-modifications box comes only when no record was patched.
const std::vector<std::string> PROCEED_NO = {"welcome", "question:Filer", "no-modifications",
                                             "closing"};
const std::vector<std::string> PATCHED_ONE = {"welcome", "question:Filer", "closing"};
// Goes with exit code 2, when the welcome box is left by its second button.
const std::string USER_ABORT = "Fatal error: User abort\n";
// Goes with exit code 4, when the header counts more records than the file holds.
const std::string READ_ERROR = "Fatal error: Read error\n";

// One scripted run and all it should leave behind. The keys are pressed in order, and each box
// uses up as many as it takes to leave it, so a box too many or too few shifts the later answers.
struct PatchCase {
    const char* what;
    DataFile file;
    const char* keys;
    int exit_code;
    // Only the program's own lines; those the host adds, which start with "zebfix: ", are taken
    // out before the comparison.
    std::string err;
    std::vector<int> patched;  // records whose uncloseable bit the run clears
    std::vector<std::string> boxes;
};

// The flag bit that counts is 0x0010. Alpha (0x0010), Charlie (0xFFFF) and Delta (0x0011) have it;
// Bravo (0x0000) and Echo (0xFFEF, every bit but that one) do not. So records 0, 2 and 3 are asked
// about, and other bits must not sway the choice.
DataFile several() {
    return DataFile()
        .app("Alpha", 0x0010)
        .app("Bravo", 0x0000)
        .app("Charlie", 0xFFFF)
        .app("Delta", 0x0011)
        .app("Echo", 0xFFEF);
}

// Tab moves to the second button and Enter presses the button reached, while Space, Esc, F9 and
// F10 act as the first. In the mixed case Enter leaves the welcome box, Enter agrees for Alpha,
// Tab Enter declines Charlie, F10 agrees for Delta and the last Enter closes, so records 0 and 3
// are patched.
std::vector<PatchCase> patch_cases() {
    // Counts of zero or below skip the loop over the records, with no error. A count of 5 over two
    // records patches both, then fails on the third read: exit code 4, no closing box, and the
    // patches already written stay. A tail of 60 bytes is less than the 115 of a record and fails
    // the same way.
    return {
        // The welcome box: only the second button aborts.
        {"welcome Enter", filer_and_memo(), "Enter Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome Space", filer_and_memo(), "Space Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome Esc", filer_and_memo(), "Esc Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome F9", filer_and_memo(), "F9 Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome F10", filer_and_memo(), "F10 Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome Tab Tab",
         filer_and_memo(),
         "Tab Tab Enter Tab Enter Enter Enter",
         0,
         "",
         {},
         PROCEED_NO},
        {"welcome Abort", filer_and_memo(), "Tab Enter", 2, USER_ABORT, {}, {"welcome"}},
        {"welcome Shift+Tab", filer_and_memo(), "Shift+Tab Enter", 2, USER_ABORT, {}, {"welcome"}},
        // The question: only the second button declines.
        {"question Enter", filer_and_memo(), "Enter Enter Enter", 0, "", {0}, PATCHED_ONE},
        {"question Space", filer_and_memo(), "Enter Space Enter", 0, "", {0}, PATCHED_ONE},
        {"question Esc", filer_and_memo(), "Enter Esc Enter", 0, "", {0}, PATCHED_ONE},
        {"question F9", filer_and_memo(), "Enter F9 Enter", 0, "", {0}, PATCHED_ONE},
        {"question F10", filer_and_memo(), "Enter F10 Enter", 0, "", {0}, PATCHED_ONE},
        {"question No", filer_and_memo(), "Enter Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"question Shift+Tab",
         filer_and_memo(),
         "Enter Shift+Tab Enter Enter Enter",
         0,
         "",
         {},
         PROCEED_NO},
        {"question Tab Shift+Tab",
         filer_and_memo(),
         "Enter Tab Shift+Tab Enter Enter",
         0,
         "",
         {0},
         PATCHED_ONE},
        // Files.
        {"several, mixed answers",
         several(),
         "Enter Enter Tab Enter F10 Enter",
         0,
         "",
         {0, 3},
         {"welcome", "question:Alpha", "question:Charlie", "question:Delta", "closing"}},
        {"several, all declined",
         several(),
         "Enter Tab Enter Tab Enter Tab Enter Enter Enter",
         0,
         "",
         {},
         {"welcome", "question:Alpha", "question:Charlie", "question:Delta", "no-modifications",
          "closing"}},
        {"no uncloseable record",
         DataFile().app("Filer", 0x0000).app("Memo", 0xFFEF).app("Clock", 0x0001),
         "Enter Enter Enter",
         0,
         "",
         {},
         {"welcome", "no-modifications", "closing"}},
        {"record_count 0",
         filer_and_memo().record_count(0),
         "Enter Enter Enter",
         0,
         "",
         {},
         {"welcome", "no-modifications", "closing"}},
        {"record_count -1",
         filer_and_memo().record_count(-1),
         "Enter Enter Enter",
         0,
         "",
         {},
         {"welcome", "no-modifications", "closing"}},
        {"record_count -32768",
         filer_and_memo().record_count(-32768),
         "Enter Enter Enter",
         0,
         "",
         {},
         {"welcome", "no-modifications", "closing"}},
        {"record_count too large",
         DataFile().app("Filer", 0x10).app("Memo", 0x10).record_count(5),
         "Enter Enter Enter",
         4,
         READ_ERROR,
         {0, 1},
         {"welcome", "question:Filer", "question:Memo"}},
        {"record_count too large, part of a record behind",
         DataFile().app("Filer", 0x10).record_count(2).trailer(std::vector<uint8_t>(60, 0x10)),
         "Enter Enter",
         4,
         READ_ERROR,
         {0},
         {"welcome", "question:Filer"}},
        // Names.
        {"name with '|'",
         DataFile().app("Left|Right", 0x10),
         "Enter Enter Enter",
         0,
         "",
         {0},
         {"welcome", "question:Left", "closing"}},
        {"name with '%'",
         DataFile().app("100% %s %d %n", 0x10),
         "Enter Enter Enter",
         0,
         "",
         {0},
         {"welcome", "question:100% %s %d %n", "closing"}},
        {"empty name",
         DataFile().app("", 0x10),
         "Enter Enter Enter",
         0,
         "",
         {0},
         {"welcome", "question:", "closing"}},
    };
}

TEST(EndToEndPatch, AnswersAndFiles) {
    for (const PatchCase& c : patch_cases()) {
        SCOPED_TRACE(c.what);
        // A new drive for each case, so no patch or file of one run reaches the next.
        ScratchDrive drive;
        drive.write_appmgr(c.file.bytes());
        // The summary and the backup have tests of their own; --force lets
        // the program meet counts larger than the records present.
        ZebfixRun run = run_zebfix(drive, c.keys, {"--quiet", "--no-backup", "--force"});
        EXPECT_EQ(run.process.exit_code, c.exit_code);
        // The program's own line; the host's lines after it are tested with the broken drives.
        std::string program_lines;
        for (const std::string& line : zt::e2e::lines_of(run.process.err))
            if (!line.starts_with("zebfix: ")) program_lines += line + "\n";
        EXPECT_EQ(program_lines, c.err);
        // --quiet prints errors only, not that the file was left as it was.
        EXPECT_THAT(run.process.err, Not(HasSubstr(" was not changed")));
        EXPECT_EQ(run.process.out, "");
        // Only the listed records may differ from the file as it was built. The whole file is
        // compared, header and any trailing bytes included.
        EXPECT_EQ(drive.read(), c.file.patched(c.patched));
        EXPECT_EQ(zt::e2e::boxes_shown(run.trace), c.boxes);

        // Without it, a run that left the file as it was says so, last.
        ScratchDrive again;
        // The first run may have patched its file, so the second needs a fresh one to meet the
        // same boxes with the same keys.
        again.write_appmgr(c.file.bytes());
        const ZebfixRun said = run_zebfix(again, c.keys, {"--no-backup", "--force"});
        // Taken from the expected patches and not from the exit code: an aborted run and a run
        // that ends well with every question declined both leave the file as it was.
        const bool unchanged = c.patched.empty();
        // Comparing the two truth values checks both directions: the line has to be there when
        // nothing was patched and must be missing otherwise. With --no-backup the line stops here;
        // without it, more is said about the backup.
        EXPECT_EQ(said.process.err.ends_with(again.appmgr().string() + " was not changed\n"),
                  unchanged);
    }
}

TEST(EndToEndPatch, NameWithBarIsShownOverTwoLines) {
    ScratchDrive drive;
    drive.write_appmgr(DataFile().app("Left|Right", 0x10).bytes());
    ZebfixRun run = run_zebfix(drive, "Enter Enter Enter");
    std::vector<std::string> texts = zt::gfx::drawn_texts(run.trace);
    // The '|' splits the name between two drawn texts and is itself drawn in neither. The space
    // before the first half and the one after the second belong to the question's text.
    auto left = std::find(texts.begin(), texts.end(), " The application 'Left");
    ASSERT_NE(left, texts.end());
    // Keeps left[1] below within the vector if the first half was the last text drawn.
    ASSERT_NE(left + 1, texts.end());
    EXPECT_EQ(left[1], "Right' ");
}

// The lines of text in a text screenshot, top to bottom, without the frame
// around them; the rows after the question's last line (the buttons, the
// reverse-video layer) are left out.
std::vector<std::string> question_lines(const std::string& screen) {
    std::vector<std::string> lines;
    std::istringstream rows(screen);
    for (std::string row; std::getline(rows, row);) {
        // Each pass takes at most one bar and one space from either end, and the loop stops after
        // a pass that takes nothing. A row of bar, space, ABC, space, bar becomes ABC in the first
        // pass; wider margins need more.
        for (bool trimmed = true; trimmed;) {
            trimmed = false;
            // The bar is three bytes long in UTF-8, so the trimming below goes by the size of the
            // piece and not by one character.
            for (const std::string frame : {"\u2551", " "}) {
                if (row.starts_with(frame)) {
                    row.erase(0, frame.size());
                    trimmed = true;
                }
                if (row.ends_with(frame)) {
                    row.erase(row.size() - frame.size());
                    trimmed = true;
                }
            }
        }
        // Skips rows left empty and rows made up only of lower half blocks, which carry no text.
        if (row.empty() || row.find_first_not_of("\u2584") == std::string::npos) continue;
        lines.push_back(row);
        // The last line is kept before the loop ends. If it never shows up, the rest of the screen
        // is returned too and the comparison fails.
        if (row == "I make it closeable ?") break;
    }
    return lines;
}

// What the question box shows on the screen, read from the text beside its
// screenshot: every piece of a name that fits, and the question's own lines
// even when the name's '|' pieces would fill the box.
TEST(EndToEndPatch, SplitNamesLeaveTheQuestionOnTheScreen) {
    // 52 times two bytes makes 104, the longest name that still leaves room for its closing zero
    // in the 105 bytes of the field.
    std::string pairs;
    for (int i = 0; i < 52; ++i) pairs += "A|";
    struct Case {
        std::string name;
        std::vector<std::string> name_lines;
    };
    // The first name fits whole, its second piece 45 characters wide. The second has far more
    // pieces than the box has rows: six are shown, and the closing quote still follows the last
    // one, so the question below keeps its place.
    const Case cases[] = {
        {"ABC|" + std::string(45, 'X'), {"The application 'ABC", std::string(45, 'X') + "'"}},
        {pairs, {"The application 'A", "A", "A", "A", "A", "A'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDrive drive;
        drive.write_appmgr(DataFile().app(c.name, 0x10).bytes());
        const fs::path shots = drive.root() / "shots";
        ZebfixRun run = run_zebfix(drive, "Enter Enter Enter", {"--screenshots", shots.string()});
        ASSERT_EQ(run.process.exit_code, 0);
        // The box's title line comes first, then the pieces of the name, then the two lines of the
        // question that a long name must not push out.
        std::vector<std::string> expected = {"Mark this app as closeable ?"};
        expected.insert(expected.end(), c.name_lines.begin(), c.name_lines.end());
        expected.insert(expected.end(), {"is marked uncloseable - shall", "I make it closeable ?"});
        // The pictures are numbered in the order of the boxes, so 0002 is the question after the
        // welcome box.
        EXPECT_EQ(question_lines(zt::e2e::read_file_text(shots / "0002.txt")), expected);
    }
}

TEST(EndToEndPatch, LongNamesArePatchedWithoutTouchingNeighbours) {
    // 104 characters and a zero fill the name field exactly; the unterminated name runs straight
    // into whatever follows the field.
    const std::vector<App> long_names = {
        {std::string(60, 'L'), 0x10, true},
        {std::string(104, 'M'), 0x10, true},
        {"Unterminated", 0x10, false},  // 105 name bytes, no zero
    };
    for (const App& app : long_names) {
        SCOPED_TRACE(app.name.size());
        // The neighbours have the bit clear, so neither is asked about, and a write that strays
        // out of the middle record would change bytes that should stay as they are.
        DataFile file = DataFile().app("Before", 0x0000).app(app).app("After", 0x0000);
        ScratchDrive drive;
        drive.write_appmgr(file.bytes());
        // A name without its terminator is no application's: only --force
        // runs the program on it.
        ZebfixRun run = run_zebfix(
            drive, "Enter Enter Enter",
            app.terminated ? std::vector<std::string>{} : std::vector<std::string>{"--force"});
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_EQ(run.process.err, "");
        EXPECT_EQ(drive.read(), file.patched({1}));
        std::vector<std::string> boxes = zt::e2e::boxes_shown(run.trace);
        // Stops here when a box is missing, since boxes[1] is read next.
        ASSERT_EQ(boxes.size(), 3u);
        // As much of the name as fits is shown, and nothing from behind it.
        const std::string full = app.terminated ? app.name : app.name + std::string(93, 'X');
        ASSERT_THAT(boxes[1], StartsWith("question:"));
        // "question:" is nine characters long, so the rest is the name as it was drawn.
        const std::string shown = boxes[1].substr(9);
        // An empty text is the beginning of any name, so without a lower bound the comparison
        // after this would pass with nothing shown.
        EXPECT_GE(shown.size(), 20u);
        EXPECT_EQ(full.substr(0, shown.size()), shown);
    }
}

TEST(EndToEndPatch, ProgramFailuresEndWithTheirCodes) {
    {
        SCOPED_TRACE("no data file");
        ScratchDrive drive;
        // One Enter is enough: the data file is opened only after the welcome box is answered, and
        // the run ends there.
        ZebfixRun run = run_zebfix(drive, "Enter");
        EXPECT_EQ(run.process.exit_code, 3);
        EXPECT_THAT(run.process.err,
                    StartsWith("Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\nzebfix: "));
    }
    {
        SCOPED_TRACE("graphics service absent");
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        ZebfixRun run = run_zebfix(drive, "Enter", {"--graphics", "absent"});
        EXPECT_EQ(run.process.exit_code, 1);
        EXPECT_EQ(run.process.err,
                  "Fatal error: ZEB Init failed\nzebfix: " + drive.appmgr().string() +
                      " was not changed; no backup was kept, since nothing was written to it\n");
        // Compares the whole drive and not just the data file, so a backup or a temporary file
        // left by the failed start would show.
        EXPECT_EQ(
            zt::e2e::files_of(drive.root()),
            (zt::e2e::FileTree{{"_DAT/", {}}, {"_DAT/APPMGR.DAT", filer_and_memo().bytes()}}));
    }
    {
        SCOPED_TRACE("file names in other case on the host");
        ScratchDrive drive;
        // The program asks for the name in capitals, so on a host that tells the cases apart the
        // file has to be found by a search that ignores case. The patch then has to land in this
        // same file, not in a new one.
        drive.write_appmgr(filer_and_memo().bytes(), "_dat/appmgr.dat");
        ZebfixRun run = run_zebfix(drive, "Enter Enter Enter");
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_EQ(drive.read("_dat/appmgr.dat"), filer_and_memo().patched({0}));
    }
}

TEST(EndToEndPatch, CgagraphFromTheHostEnvironmentBringsTheService) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    // A resident-program stand-in that notes each run on the drive.
    const fs::path tsr = drive.root() / "CGA.COM";
    std::ofstream(tsr) << "#!/bin/sh\necho ran >> '" << (drive.root() / "runs.txt").string()
                       << "'\n";
    fs::permissions(tsr, fs::perms::owner_all);

    zt::ProcessOptions with_cgagraph;
    // The value has no extension, and the file found for it is CGA.COM.
    with_cgagraph.env["CGAGRAPH"] = "C:\\CGA";
    ZebfixRun run = run_zebfix(drive, "Enter Enter Enter", {"--graphics", "tsr"}, with_cgagraph);
    EXPECT_EQ(run.process.exit_code, 0);
    EXPECT_EQ(run.process.err, "");
    EXPECT_EQ(drive.read(), filer_and_memo().patched({0}));
    // Once before graphics mode, once after text mode.
    EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "runs.txt"), "ran\nran\n");

    zt::ProcessOptions without;
    // An empty optional takes the variable out of the child's environment, so a value set where
    // the tests run cannot get in. CGA.COM is still on the drive, which shows that the file alone
    // does not bring the service.
    without.env["CGAGRAPH"] = std::nullopt;
    ZebfixRun missing = run_zebfix(drive, "Enter", {"--graphics", "tsr"}, without);
    EXPECT_EQ(missing.process.exit_code, 1);
    EXPECT_THAT(missing.process.err, StartsWith("Fatal error: ZEB Init failed\nzebfix: "));
}

// The only Enter is used up by the welcome box, so the question is drawn and then finds no key.
// The run has to end with code 65 and must not take the missing key for an answer, which would
// patch Filer.
TEST(EndToEndPatch, KeyScriptRunningOutEndsWithItsOwnCode) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    ZebfixRun run = run_zebfix(drive, "Enter");
    EXPECT_EQ(run.process.exit_code, 65);
    EXPECT_THAT(run.process.err, HasSubstr("key script has run out"));
    EXPECT_EQ(drive.read(), filer_and_memo().bytes());
    EXPECT_EQ(zt::e2e::boxes_shown(run.trace),
              (std::vector<std::string>{"welcome", "question:Filer"}));
}

// The user's setting is read as DOS would read it: the name in any case, the
// path with "..", a long name or trailing spaces; an empty value is unset.
TEST(EndToEndPatch, CgagraphIsFollowedAsDosWouldFollowIt) {
    struct Case {
        const char* name;
        const char* value;
        bool runs;
    };
    // In the third value ".." at the root stays at the root, the ten letters of CGAXYZLONG are cut
    // to eight, giving CGAXYZLO.COM, and the trailing space is dropped. In the fourth the final
    // dot means an empty extension, so .COM is not tried.
    const Case cases[] = {
        {"cgagraph", "C:\\CGA", true},
        {"CgaGraph", "c:\\bin\\..\\cga.com", true},
        {"CGAGRAPH", "C:\\..\\CGAXYZLONG.COM ", true},
        {"CGAGRAPH", "C:\\CGA.", false},  // a file CGA, not CGA.COM
        {"CGAGRAPH", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        // The path through bin\.. needs a real folder to pass through, and its lower-case spelling
        // has to find this one.
        fs::create_directories(drive.root() / "BIN");
        const fs::path tsr = drive.root() / "CGA.COM";
        std::ofstream(tsr) << "#!/bin/sh\n";
        fs::permissions(tsr, fs::perms::owner_all);
        // Gives the shortened name a file of its own, so the long name can be found only by
        // cutting it to eight letters.
        fs::create_hard_link(tsr, drive.root() / "CGAXYZLO.COM");

        zt::ProcessOptions options;
        // Host variable names differ by case, so every spelling used here is cleared first and the
        // case's own is set after. In the other order the loop would wipe out the value under
        // test.
        for (const char* other : {"CGAGRAPH", "cgagraph", "CgaGraph"})
            options.env[other] = std::nullopt;
        options.env[c.name] = c.value;
        ZebfixRun run = run_zebfix(drive, "Enter Enter Enter", {"--graphics", "tsr"}, options);
        EXPECT_EQ(run.process.exit_code, c.runs ? 0 : 1) << run.process.err;
        const std::string looked_up = R"(DOS getenv "CGAGRAPH" -> )";
        ASSERT_FALSE(run.trace.empty());
        // The trace shows the name in capitals however the host variable is spelled, and an empty
        // value is traced as unset, without quotes.
        EXPECT_EQ(run.trace[1], looked_up + (*c.value ? zm::quote_dos_text(c.value) : "unset"));
    }
}

TEST(EndToEndPatch, TraceLinesHaveTheDocumentedFormat) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    ZebfixRun run = run_zebfix(drive, "Enter Enter Enter");
    ASSERT_FALSE(run.trace.empty());
    // The library start asks for the default font's address first.
    EXPECT_THAT(run.trace[0],
                StartsWith("INT=5F AX=1000 BX=0000 CX=0A0B DX=0000 SI=0000 DI=0000 BP=0000 "
                           "ES=0000 -> AX="));
    // The whole line has to match: eight registers going in, then those coming back, where the
    // flags follow ES and BP is left out. The TEXT part is optional.
    const std::regex line(
        "INT=(5F|16|15) AX=[0-9A-F]{4} BX=[0-9A-F]{4} CX=[0-9A-F]{4} DX=[0-9A-F]{4} "
        "SI=[0-9A-F]{4} DI=[0-9A-F]{4} BP=[0-9A-F]{4} ES=[0-9A-F]{4} -> AX=[0-9A-F]{4} "
        "BX=[0-9A-F]{4} CX=[0-9A-F]{4} DX=[0-9A-F]{4} SI=[0-9A-F]{4} DI=[0-9A-F]{4} "
        "ES=[0-9A-F]{4} FL=[0-9A-F]{4}( TEXT=\".*\")?");
    // Among them, in call order, one line for each DOS call of the patch run.
    std::vector<std::string> dos_lines;
    for (const std::string& l : run.trace) {
        // DOS lines have a form of their own, so they are collected here and compared word for
        // word below.
        if (l.starts_with("DOS ")) {
            dos_lines.push_back(l);
        } else {
            ASSERT_TRUE(std::regex_match(l, line)) << l;
        }
    }
    // Two reads of 2 bytes take the 4-byte header, so record n starts at 4 + 115 * n: 4 for Filer,
    // 119 for Memo. After a read the file stands at the next record, hence the seek back to 4
    // before Filer is written. Memo is read but not written, as its bit is clear.
    const std::vector<std::string> expected = {
        R"(DOS fopen "C:\_DAT\APPMGR.DAT" "rb+" -> stream 1)",
        "DOS fread 2 x 1 from stream 1 -> 1",
        "DOS fread 2 x 1 from stream 1 -> 1",
        "DOS fseek stream 1 to 4 from start -> 0",
        "DOS fread 115 x 1 from stream 1 -> 1",
        "DOS fseek stream 1 to 4 from start -> 0",
        "DOS fwrite 115 x 1 to stream 1 -> 1",
        "DOS fflush stream 1 -> 0",
        "DOS fseek stream 1 to 119 from start -> 0",
        "DOS fread 115 x 1 from stream 1 -> 1",
        "DOS fclose stream 1 -> 0",
        "DOS exit 0",
    };
    EXPECT_EQ(dos_lines, expected);
    // The file is opened once the welcome box is answered; the exit ends it all.
    const auto first_key =
        std::find_if(run.trace.begin(), run.trace.end(),
                     [](const std::string& l) { return l.starts_with("INT=16"); });
    const auto open = std::find(run.trace.begin(), run.trace.end(), expected.front());
    // If no key was ever read, first_key is the end of the trace and cannot come before the open,
    // so that fails as well.
    EXPECT_LT(first_key, open);
    EXPECT_EQ(run.trace.back(), "DOS exit 0");
}

}  // namespace
