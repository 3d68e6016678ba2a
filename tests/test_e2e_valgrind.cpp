// The real executables under valgrind's memcheck: a patch run and the
// example input box end with no memory error and no leak.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_data.h"
#include "support/process.h"

namespace {

using zt::e2e::DataFile;
using zt::e2e::ScratchDrive;

// Must equal the number in --error-exitcode below, and differ from the exit codes the programs
// themselves return here, 0 and 3.
constexpr int VALGRIND_ERROR = 99;

zt::ProcessResult under_valgrind(const std::string& exe, std::vector<std::string> args) {
    // Definite and indirect leaks count as errors and so change the exit code; otherwise valgrind
    // passes on the program's own. The executable comes last because valgrind hands everything
    // after it to the program.
    std::vector<std::string> command = {"--quiet", "--error-exitcode=99", "--leak-check=full",
                                        "--errors-for-leak-kinds=definite,indirect", exe};
    command.insert(command.end(), args.begin(), args.end());
    zt::ProcessOptions options;
    // Memcheck slows a program many times over, hence the generous limit.
    options.timeout = std::chrono::seconds(120);
    return zt::run_process(zt::find_program("valgrind"), command, options);
}

class Valgrind : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef ZEBFIX_SANITIZED
        GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
        // GTEST_SKIP returns from SetUp, and the test body then does not run.
        if (zt::find_program("valgrind").empty()) GTEST_SKIP() << "valgrind is not installed";
    }
};

TEST_F(Valgrind, PatchRunIsClean) {
    ScratchDrive drive;
    DataFile data = DataFile().app("Filer", 0x0010).app("Memo", 0).app("Phone Book", 0x0012);
    drive.write_appmgr(data.bytes());
    // Enter leaves the welcome box, Enter takes Yes for Filer, Tab and Enter answer No for Phone
    // Book, and the last Enter closes the note. So only index 0 is patched.
    auto r = under_valgrind(ZEBFIX_EXE, {"--display", "none", "--drive-c", drive.root().string(),
                                         "--keys", "Enter Enter Tab Enter Enter"});
    EXPECT_NE(r.exit_code, VALGRIND_ERROR) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(drive.read(), data.patched({0}));
}

TEST_F(Valgrind, FatalErrorPathIsClean) {
    ScratchDrive drive;
    // No write_appmgr before this run, so the program stops with its own code 3; a memory error
    // would give 99 instead.
    auto r = under_valgrind(
        ZEBFIX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--keys", "Enter"});
    EXPECT_EQ(r.exit_code, 3) << r.err;
}

TEST_F(Valgrind, InputBoxIsClean) {
    ScratchDrive drive;
    auto r = under_valgrind(INPUTBOX_EXE, {"--display", "none", "--drive-c", drive.root().string(),
                                           "--keys", "\"Ann\" Enter Enter"});
    // Zero also rules out VALGRIND_ERROR.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Ann"), std::string::npos) << r.out;
}

}  // namespace
