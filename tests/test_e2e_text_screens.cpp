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
#include "support/text_grids.h"

namespace {

namespace fs = std::filesystem;
using namespace zt::e2e;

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
    const std::string yes =
        question_screen(YES_FOCUSED, "                                ########");
    EXPECT_TRUE(same_text(yes, shot("0002.txt")));
    EXPECT_TRUE(
        same_text(question_screen(NO_FOCUSED, "                                        ########"),
                  shot("0003.txt")));
    EXPECT_TRUE(same_text(yes, shot("0004.txt")));
    EXPECT_TRUE(same_text(text_file(CLOSING), shot("0005.txt")));
    EXPECT_EQ(shot("0006.txt"), BLANK_SCREEN);
}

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
