// End-to-end runs of the real zebfix and inputbox executables on temporary
// drives: exit code, error stream, the data file byte for byte, and which
// boxes appeared (from the --trace file).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/e2e_boxes.h"
#include "support/e2e_data.h"
#include "support/png_image.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using zt::e2e::App;
using zt::e2e::DataFile;
using zt::e2e::ScratchDrive;

struct ZebfixRun {
    zt::ProcessResult process;
    std::vector<std::string> trace;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// zebfix headless on the drive, with the trace written next to it.
ZebfixRun run_zebfix(const ScratchDrive& drive, const std::string& keys,
               std::vector<std::string> extra = {}, const zt::ProcessOptions& options = {}) {
    const fs::path trace = drive.root() / "trace.txt";
    std::vector<std::string> args = {"--display", "none", "--drive-c", drive.root().string(),
                                     "--trace", trace.string()};
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    args.insert(args.end(), extra.begin(), extra.end());
    ZebfixRun run;
    run.process = zt::run_process(ZEBFIX_EXE, args, options);
    run.trace = lines_of(zt::e2e::read_file_text(trace));
    return run;
}

const std::vector<std::string> PROCEED_NO = {"welcome", "question:Filer", "no-modifications",
                                             "closing"};
const std::vector<std::string> PATCHED_ONE = {"welcome", "question:Filer", "closing"};
const std::string USER_ABORT = "Fatal error: User abort\n";
const std::string READ_ERROR = "Fatal error: Read error\n";

struct PatchCase {
    const char* what;
    DataFile file;
    const char* keys;
    int exit_code;
    std::string err;
    std::vector<int> patched;  // records whose uncloseable bit the run clears
    std::vector<std::string> boxes;
};

DataFile filer_and_memo() { return DataFile().app("Filer", 0x0019).app("Memo", 0x0001); }

DataFile several() {
    return DataFile()
        .app("Alpha", 0x0010)
        .app("Bravo", 0x0000)
        .app("Charlie", 0xFFFF)
        .app("Delta", 0x0011)
        .app("Echo", 0xFFEF);
}

std::vector<PatchCase> patch_cases() {
    return {
        // The welcome box: only the second button aborts.
        {"welcome Enter", filer_and_memo(), "Enter Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome Space", filer_and_memo(), "Space Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome Esc", filer_and_memo(), "Esc Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome F9", filer_and_memo(), "F9 Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome F10", filer_and_memo(), "F10 Tab Enter Enter Enter", 0, "", {}, PROCEED_NO},
        {"welcome Tab Tab", filer_and_memo(), "Tab Tab Enter Tab Enter Enter Enter", 0, "", {},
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
        {"question Shift+Tab", filer_and_memo(), "Enter Shift+Tab Enter Enter Enter", 0, "", {},
         PROCEED_NO},
        {"question Tab Shift+Tab", filer_and_memo(), "Enter Tab Shift+Tab Enter Enter", 0, "", {0},
         PATCHED_ONE},
        // Files.
        {"several, mixed answers", several(), "Enter Enter Tab Enter F10 Enter", 0, "", {0, 3},
         {"welcome", "question:Alpha", "question:Charlie", "question:Delta", "closing"}},
        {"several, all declined", several(), "Enter Tab Enter Tab Enter Tab Enter Enter Enter", 0,
         "", {},
         {"welcome", "question:Alpha", "question:Charlie", "question:Delta", "no-modifications",
          "closing"}},
        {"no uncloseable record",
         DataFile().app("Filer", 0x0000).app("Memo", 0xFFEF).app("Clock", 0x0001),
         "Enter Enter Enter", 0, "", {}, {"welcome", "no-modifications", "closing"}},
        {"record_count 0", filer_and_memo().record_count(0), "Enter Enter Enter", 0, "", {},
         {"welcome", "no-modifications", "closing"}},
        {"record_count -1", filer_and_memo().record_count(-1), "Enter Enter Enter", 0, "", {},
         {"welcome", "no-modifications", "closing"}},
        {"record_count -32768", filer_and_memo().record_count(-32768), "Enter Enter Enter", 0, "",
         {}, {"welcome", "no-modifications", "closing"}},
        {"record_count too large", DataFile().app("Filer", 0x10).app("Memo", 0x10).record_count(5),
         "Enter Enter Enter", 4, READ_ERROR, {0, 1},
         {"welcome", "question:Filer", "question:Memo"}},
        {"record_count too large, part of a record behind",
         DataFile().app("Filer", 0x10).record_count(2).trailer(std::vector<uint8_t>(60, 0x10)),
         "Enter Enter", 4, READ_ERROR, {0}, {"welcome", "question:Filer"}},
        // Names.
        {"name with '|'", DataFile().app("Left|Right", 0x10), "Enter Enter Enter", 0, "", {0},
         {"welcome", "question:Left", "closing"}},
        {"name with '%'", DataFile().app("100% %s %d %n", 0x10), "Enter Enter Enter", 0, "", {0},
         {"welcome", "question:100% %s %d %n", "closing"}},
        {"empty name", DataFile().app("", 0x10), "Enter Enter Enter", 0, "", {0},
         {"welcome", "question:", "closing"}},
    };
}

TEST(EndToEndPatch, AnswersAndFiles) {
    for (const PatchCase& c : patch_cases()) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(c.file.bytes());
        ZebfixRun run = run_zebfix(drive, c.keys);
        EXPECT_EQ(run.process.exit_code, c.exit_code);
        EXPECT_EQ(run.process.err, c.err);
        EXPECT_EQ(run.process.out, "");
        EXPECT_EQ(drive.read(), c.file.patched(c.patched));
        EXPECT_EQ(zt::e2e::boxes_shown(run.trace), c.boxes);
    }
}

TEST(EndToEndPatch, NameWithBarIsShownOverTwoLines) {
    ScratchDrive drive;
    drive.write_appmgr(DataFile().app("Left|Right", 0x10).bytes());
    ZebfixRun run = run_zebfix(drive, "Enter Enter Enter");
    std::vector<std::string> texts = zt::e2e::texts_drawn(run.trace);
    auto left = std::find(texts.begin(), texts.end(), " The application 'Left");
    ASSERT_NE(left, texts.end());
    ASSERT_NE(left + 1, texts.end());
    EXPECT_EQ(left[1], "Right' ");
}

TEST(EndToEndPatch, LongNamesArePatchedWithoutTouchingNeighbours) {
    const std::vector<App> long_names = {
        {std::string(60, 'L'), 0x10, true},
        {std::string(104, 'M'), 0x10, true},
        {"Unterminated", 0x10, false},  // 105 name bytes, no zero
    };
    for (const App& app : long_names) {
        SCOPED_TRACE(app.name.size());
        DataFile file = DataFile().app("Before", 0x0000).app(app).app("After", 0x0000);
        ScratchDrive drive;
        drive.write_appmgr(file.bytes());
        ZebfixRun run = run_zebfix(drive, "Enter Enter Enter");
        EXPECT_EQ(run.process.exit_code, 0);
        EXPECT_EQ(run.process.err, "");
        EXPECT_EQ(drive.read(), file.patched({1}));
        std::vector<std::string> boxes = zt::e2e::boxes_shown(run.trace);
        ASSERT_EQ(boxes.size(), 3u);
        // As much of the name as fits is shown, and nothing from behind it.
        const std::string full = app.terminated ? app.name : app.name + std::string(93, 'X');
        ASSERT_THAT(boxes[1], StartsWith("question:"));
        const std::string shown = boxes[1].substr(9);
        EXPECT_GE(shown.size(), 20u);
        EXPECT_EQ(full.substr(0, shown.size()), shown);
    }
}

TEST(EndToEndPatch, ProgramFailuresEndWithTheirCodes) {
    {
        SCOPED_TRACE("no data file");
        ScratchDrive drive;
        ZebfixRun run = run_zebfix(drive, "Enter");
        EXPECT_EQ(run.process.exit_code, 3);
        EXPECT_EQ(run.process.err, "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\n");
    }
    {
        SCOPED_TRACE("graphics service absent");
        ScratchDrive drive;
        drive.write_appmgr(filer_and_memo().bytes());
        ZebfixRun run = run_zebfix(drive, "Enter", {"--graphics", "absent"});
        EXPECT_EQ(run.process.exit_code, 1);
        EXPECT_EQ(run.process.err, "Fatal error: ZEB Init failed\n");
        EXPECT_EQ(drive.read(), filer_and_memo().bytes());
    }
    {
        SCOPED_TRACE("file names in other case on the host");
        ScratchDrive drive;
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
    with_cgagraph.env["CGAGRAPH"] = "C:\\CGA";
    ZebfixRun run = run_zebfix(drive, "Enter Enter Enter", {"--graphics", "tsr"}, with_cgagraph);
    EXPECT_EQ(run.process.exit_code, 0);
    EXPECT_EQ(run.process.err, "");
    EXPECT_EQ(drive.read(), filer_and_memo().patched({0}));
    // Once before graphics mode, once after text mode.
    EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "runs.txt"), "ran\nran\n");

    zt::ProcessOptions without;
    without.env["CGAGRAPH"] = std::nullopt;
    ZebfixRun missing = run_zebfix(drive, "Enter", {"--graphics", "tsr"}, without);
    EXPECT_EQ(missing.process.exit_code, 1);
    EXPECT_EQ(missing.process.err, "Fatal error: ZEB Init failed\n");
}

TEST(EndToEndPatch, KeyScriptRunningOutEndsWithItsOwnCode) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    ZebfixRun run = run_zebfix(drive, "Enter");
    EXPECT_EQ(run.process.exit_code, 65);
    EXPECT_THAT(run.process.err, HasSubstr("key script has run out"));
    EXPECT_EQ(drive.read(), filer_and_memo().bytes());
    EXPECT_EQ(zt::e2e::boxes_shown(run.trace), (std::vector<std::string>{"welcome", "question:Filer"}));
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
    const std::regex line(
        "INT=(5F|16|15) AX=[0-9A-F]{4} BX=[0-9A-F]{4} CX=[0-9A-F]{4} DX=[0-9A-F]{4} "
        "SI=[0-9A-F]{4} DI=[0-9A-F]{4} BP=[0-9A-F]{4} ES=[0-9A-F]{4} -> AX=[0-9A-F]{4} "
        "BX=[0-9A-F]{4} CX=[0-9A-F]{4} DX=[0-9A-F]{4} SI=[0-9A-F]{4} DI=[0-9A-F]{4} "
        "ES=[0-9A-F]{4} FL=[0-9A-F]{4}( TEXT=\".*\")?");
    for (const std::string& l : run.trace) ASSERT_TRUE(std::regex_match(l, line)) << l;
}

TEST(EndToEndOptions, BadCommandLinesGiveUsage) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"stray"},
        {"--model", "97"},
        {"--graphics"},
        {"--graphics", "maybe"},
        {"--display", "tv"},
        {"--scale", "0"},
        {"--scale", "2x"},
        {"--scale", "17"},
        {"--keys", "Bogus"},
        {"--keys", "\"open"},
        {"--keys-file", "/nonexistent/keys.txt"},
        {"--help=yes"},
        {"--demo", "--list"},
        {"--demo", "--drive-c", "."},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(::testing::PrintToString(args));
        zt::ProcessResult r = zt::run_process(ZEBFIX_EXE, args);
        EXPECT_EQ(r.exit_code, 64);
        EXPECT_THAT(r.err, StartsWith("zebfix: "));
        EXPECT_THAT(r.err, HasSubstr("zebfix --help"));
        EXPECT_EQ(r.out, "");
    }
    // The example program offers the machine options only.
    zt::ProcessResult demo = zt::run_process(INPUTBOX_EXE, {"--demo"});
    EXPECT_EQ(demo.exit_code, 64);
    EXPECT_THAT(demo.err, StartsWith("inputbox: unknown option '--demo'"));
}

TEST(EndToEndOptions, HelpNamesEveryOption) {
    zt::ProcessResult r = zt::run_process(ZEBFIX_EXE, {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* option : {"--drive-c", "--model", "--graphics", "--keys", "--keys-file",
                               "--trace", "--screenshots", "--display", "--scale", "--demo",
                               "--list", "--help"})
        EXPECT_THAT(r.out, HasSubstr(option));
}

TEST(EndToEndOptions, MachineSetUpFailures) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    const std::vector<std::vector<std::string>> failing = {
        {"--drive-c", (drive.root() / "missing").string()},
        {"--drive-c", drive.appmgr().string()},  // a file, not a directory
        {"--drive-c", drive.root().string(), "--trace", "/nonexistent/dir/trace.txt"},
        {"--drive-c", drive.root().string(), "--screenshots", drive.appmgr().string()},
        {"--drive-c", drive.root().string(), "--display", "terminal"},  // no terminal here
    };
    for (const auto& args : failing) {
        SCOPED_TRACE(::testing::PrintToString(args));
        zt::ProcessResult r = zt::run_process(ZEBFIX_EXE, args);
        EXPECT_EQ(r.exit_code, 70);
        EXPECT_THAT(r.err, StartsWith("zebfix: "));
    }
    EXPECT_EQ(drive.read(), filer_and_memo().bytes());
}

TEST(EndToEndList, PrintsRecordsAndReadsOnly) {
    ScratchDrive drive;
    DataFile file = DataFile()
                        .app("Filer", 0x0019)
                        .app("Memo", 0x0001)
                        .app("Tab\there", 0xFFFF)
                        .app(App{"Long", 0x0010, false});
    drive.write_appmgr(file.bytes());
    zt::ProcessResult r =
        zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", drive.root().string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_THAT(lines[0], StartsWith("C:\\_DAT\\APPMGR.DAT ("));
    EXPECT_THAT(lines[0], ::testing::EndsWith("): record_count 4"));
    EXPECT_EQ(lines[1], "Index  Flags  Uncloseable  Name");
    EXPECT_EQ(lines[2], "    0  0019   yes          Filer");
    EXPECT_EQ(lines[3], "    1  0001   no           Memo");
    EXPECT_EQ(lines[4], "    2  FFFF   yes          Tab\\x09here");
    EXPECT_EQ(lines[5], "    3  0010   yes          Long" + std::string(101, 'X'));
    EXPECT_EQ(drive.read(), file.bytes());
}

TEST(EndToEndList, ProblemsWithTheFile) {
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> bytes;
        int exit_code;
        std::string out_has;
        std::string err_has;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 70, "", "does not exist"},
        {"shorter than its header", std::vector<uint8_t>{0x01, 0x00}, 70, "", "header"},
        {"fewer records than counted", DataFile().app("Filer", 0x10).record_count(3).bytes(), 70,
         "    0  0010   yes          Filer", "holds only 1"},
        {"negative count", DataFile().app("Filer", 0x10).record_count(-2).bytes(), 0,
         "No record to examine.", ""},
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
        if (c.bytes) {
            EXPECT_EQ(drive.read(), *c.bytes);
        }
    }
}

TEST(EndToEndDemo, PrintsBeforeAndAfterAndRemovesItsDrive) {
    ScratchDrive scratch;  // somewhere for the trace
    const fs::path trace = scratch.root() / "trace.txt";
    zt::ProcessResult r = zt::run_process(
        ZEBFIX_EXE, {"--demo", "--display", "none", "--trace", trace.string(), "--keys",
                     "Enter Enter Tab Enter Enter Enter"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 10u) << r.out;
    std::smatch drive;
    ASSERT_TRUE(std::regex_match(lines[0], drive,
                                 std::regex("Demo drive C: (.*) \\(removed after the run\\)")));
    EXPECT_FALSE(fs::exists(drive[1].str()));
    const std::vector<std::string> table = {
        "Index  Name              Before       After",
        "    0  Filer             uncloseable  closeable    (patched)",
        "    1  Appointment Book  closeable    closeable",
        "    2  Phone Book        uncloseable  uncloseable",
        "    3  Lotus 1-2-3       closeable    closeable",
        "    4  Calculator        closeable    closeable",
        "    5  Memo              closeable    closeable",
        "    6  HP Calc           uncloseable  closeable    (patched)",
        "    7  World Time        closeable    closeable",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), table);
    EXPECT_EQ(zt::e2e::boxes_shown(lines_of(zt::e2e::read_file_text(trace))),
              (std::vector<std::string>{"welcome", "question:Filer", "question:Phone Book",
                                        "question:HP Calc", "closing"}));
}

TEST(EndToEndDemo, AbortStillPrintsTheUnchangedTable) {
    zt::ProcessResult r =
        zt::run_process(ZEBFIX_EXE, {"--demo", "--display", "none", "--keys", "Tab Enter"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, USER_ABORT);
    EXPECT_THAT(r.out, HasSubstr("    0  Filer             uncloseable  uncloseable\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("(patched)")));
}

TEST(EndToEndScreenshots, OnePictureForEachKeyReadAndOneAtTheEnd) {
    ScratchDrive drive;
    drive.write_appmgr(filer_and_memo().bytes());
    const fs::path shots = drive.root() / "shots";
    ZebfixRun run = run_zebfix(drive, "Enter Enter Enter", {"--screenshots", shots.string()});
    ASSERT_EQ(run.process.exit_code, 0);

    size_t key_reads = 0;
    for (const std::string& line : run.trace)
        if (line.rfind("INT=16 AX=1000", 0) == 0 || line.rfind("INT=16 AX=0000", 0) == 0)
            ++key_reads;
    ASSERT_EQ(key_reads, 3u);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(shots)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, key_reads + 1);

    // The first shows the welcome box, whose window has its corner at
    // (104, 34) and is 432 pixels wide: its top frame line starts there and
    // is dark all along, and the screen above it is light.
    zt::GrayImage first;
    ASSERT_TRUE(zt::read_png(shots / "0001.png", first));
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 200);
    EXPECT_EQ(first.grid(102, 34, 535, 34), ".." + std::string(432, '#') + "\n");
    std::string blank;
    for (int row = 0; row <= 20; ++row) blank += std::string(640, '.') + "\n";
    EXPECT_EQ(first.grid(0, 0, 639, 20), blank) << "the top of the screen is not blank";
    EXPECT_TRUE(fs::exists(shots / "0004.png"));
    EXPECT_FALSE(fs::exists(shots / "0005.png"));
}

TEST(EndToEndInputbox, PrintsTextAndResult) {
    struct Case {
        const char* keys;
        std::string out;
    };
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
            INPUTBOX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--keys", c.keys});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
    // Without the graphics service the program ends before the box.
    ScratchDrive drive;
    zt::ProcessResult absent = zt::run_process(
        INPUTBOX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--graphics",
                       "absent"});
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_EQ(absent.err, "Fatal error: ZEB Init failed\n");
    EXPECT_EQ(absent.out, "");
}

}  // namespace
