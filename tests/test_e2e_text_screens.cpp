// The text rendering of whole screens, as the --screenshots files beside
// each picture hold it: the boxes of zebfix and of the inputbox example,
// compared with grids written out here (characters, then the reverse-video
// layer).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zt::e2e::read_file_text;
using zt::e2e::ScratchDrive;

// The expected file from rows written as "    |text": each row starts
// after its '|', so the grid can be indented; lines without one are left
// out, trailing blanks too.
std::string text_file(std::string_view rows) {
    std::string out;
    for (size_t start = 0; start < rows.size();) {
        size_t end = rows.find('\n', start);
        if (end == std::string_view::npos) end = rows.size();
        std::string_view line = rows.substr(start, end - start);
        start = end + 1;
        const size_t bar = line.find('|');
        if (bar == std::string_view::npos) continue;
        line.remove_prefix(bar + 1);
        while (line.ends_with(' ')) line.remove_suffix(1);
        out += std::string(line) + "\n";
    }
    return out;
}

// Prints the expected and actual files when they differ.
::testing::AssertionResult same_text(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected:\n" << expected << "actual:\n" << actual;
}

const std::string BLANK_SCREEN = [] {
    std::string rows(25, '\n');
    return rows + "-- reverse video --\n" + rows;
}();

constexpr std::string_view WELCOME = R"(
    |
    |
    |
    |
    |                                                                   ░
    |                                Welcome to ZEBFIX                  ░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║     This program will try to patch your            ║░
    |             ║                                                    ║░
    |             ║      APPMGR.DAT file to make FILER closeable.      ║░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║     Be sure to backup APPMGR.DAT first.            ║░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║               ▗▄▄▄▄▄▄▄▄▄▄▄┌────────┐               ║░
    |             ║               ▐  Proceed  │  Abort │               ║░
    |             ║               ▝▀▀▀▀▀▀▀▀▀▀▀└────────┘               ║░
    |             ╚════════════════════════════════════════════════════╝░
    |             ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |             ######################################################
    |             ######################################################
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |                              ###########
    |
    |
    |
    |
    |
    |
)";

// The question box about Filer; {buttons} stands for its three rows of
// buttons and {focus} for the reverse-video row of the focused one.
constexpr std::string_view QUESTION = R"(
    |
    |
    |
    |
    |
    |                          Mark this app as closeable ?
    |                   ║▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀║
    |                   ║                                        ║
    |                   ║                                        ║
    |                   ║     The application 'Filer'            ║
    |                   ║                                        ║
    |                   ║      is marked uncloseable - shall     ║
    |                   ║                                        ║
    |                   ║     I make it closeable ?              ║
    |                   ║                                        ║
    |                   ║                                        ║
    |{buttons}
    |                   ╚════════════════════════════════════════╝
    |                    ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |
    |                    ########################################
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |{focus}
    |
    |
    |
    |
    |
    |
    |
)";

std::string question_screen(std::string_view buttons, std::string_view focus) {
    std::string rows(QUESTION);
    rows.replace(rows.find("{buttons}"), 9, buttons.substr(buttons.find('|') + 1));
    rows.replace(rows.find("{focus}"), 7, focus);
    return text_file(rows);
}

constexpr std::string_view YES_FOCUSED = R"(
    |                   ║            ▄▄▄▄▄▄▄▄┌───────┐           ║
    |                   ║               Yes  │  No   │           ║
    |                   ║            ▀▀▀▀▀▀▀▘└───────┘           ║)";
constexpr std::string_view NO_FOCUSED = R"(
    |                   ║           ┌───────┐▄▄▄▄▄▄▄▄            ║
    |                   ║           │   Yes │   No               ║
    |                   ║           └───────┘▝▀▀▀▀▀▀▀            ║)";

constexpr std::string_view CLOSING = R"(
    |
    |
    |
    |
    |
    |              ║                       Note                       ║
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║       To close Filer, first launch it, then      ║
    |              ║                                                  ║
    |              ║      switch to APPMGR and close it there.        ║
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║     Good luck from your ZEBs !                   ║
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║                      ▄▄▄▄▄▄                      ║
    |              ║                        OK                        ║
    |              ║                      ▝▀▀▀▀▘                      ║
    |              ╚══════════════════════════════════════════════════╝
    |               ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |               ##################################################
    |               ##################################################
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |                                     ######
    |
    |
    |
    |
    |
    |
)";

TEST(EndToEndTextScreens, ZebfixBoxes) {
    ScratchDrive drive;
    drive.write_appmgr(zt::e2e::filer_and_memo().bytes());
    const fs::path shots = drive.root() / "shots";
    // Welcome, question with Yes, No, Yes focused, closing note, text mode.
    zt::e2e::ZebfixRun run =
        zt::e2e::run_zebfix(drive, "Enter Tab Tab Enter Enter", {"--screenshots", shots.string()});
    ASSERT_EQ(run.process.exit_code, 0);
    auto shot = [&](const char* name) { return read_file_text(shots / name); };

    EXPECT_TRUE(same_text(text_file(WELCOME), shot("0001.txt")));
    const std::string yes = question_screen(YES_FOCUSED, "                                ########");
    EXPECT_TRUE(same_text(yes, shot("0002.txt")));
    EXPECT_TRUE(same_text(question_screen(NO_FOCUSED, "                                        ########"),
                          shot("0003.txt")));
    EXPECT_TRUE(same_text(yes, shot("0004.txt")));
    EXPECT_TRUE(same_text(text_file(CLOSING), shot("0005.txt")));
    EXPECT_EQ(shot("0006.txt"), BLANK_SCREEN);
}

constexpr std::string_view INPUT_WITH_CURSOR = R"(
    |
    |
    |
    |
    |
    |
    |               ▐                      Input                     ▌░
    |               ▐▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▘░
    |               ║                                                ║░
    |               ║                                                ║░
    |               ║      Type your name below. Enter moves to      ║░
    |               ║                                                ║░
    |               ║     the buttons, Esc cancels.                  ║░
    |               ║       ┌───────────────────────────────────────┐║░
    |               ║ Name: │Ada                                    │║░
    |               ║       └──────┬──────┬───────────┬──────────────║░
    |               ║              │  OK  │   Cancel  │              ║░
    |               ║              └──────┴───────────┘              ║░
    |               ╚════════════════════════════════════════════════╝░
    |                ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |
    |
    |                ################################################
    |
    |
    |
    |
    |
    |
    |
    |                          #
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
)";

TEST(EndToEndTextScreens, InputBoxWithTextAndCursor) {
    ScratchDrive drive;
    const fs::path shots = drive.root() / "shots";
    zt::ProcessResult r = zt::run_process(
        INPUTBOX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--keys",
                       "\"Ada\" Left Esc", "--screenshots", shots.string()});
    ASSERT_EQ(r.exit_code, 0);
    // The field's dotted frame as a line, the cursor on the last letter in
    // reverse video and nowhere else: its block is the letter's cell.
    EXPECT_TRUE(same_text(text_file(INPUT_WITH_CURSOR), read_file_text(shots / "0005.txt")));
}

}  // namespace
