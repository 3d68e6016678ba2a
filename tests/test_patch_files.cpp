// The patch run against the file itself: positions beyond 16 bits, files too
// short for the header, a missing file, injected read, seek, write and flush
// faults, and a library that cannot start.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/file_layer.h"
#include "support/patch_fixture.h"

namespace {

using namespace zt;  // the fixture: data files, runs and box names
namespace fs = std::filesystem;

TEST_F(PatchTest, MoreThan570RecordsArePatchedAtTheirTruePositions) {
    std::vector<App> apps;
    for (int i = 0; i < 600; ++i) apps.push_back({0x0000, "APP" + std::to_string(i)});
    apps[590].flags = 0x0011;
    apps[599].flags = 0x8010;
    const Bytes before = app_file(apps);
    drive.write_appmgr(before);

    Outcome outcome = run_program("Enter Enter Enter Enter");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.boxes,
              (std::vector<std::string>{WELCOME, question("APP590"), question("APP599"), CLOSING}));
    EXPECT_TRUE(same_bytes(patched(before, {590, 599}), drive.read()));
}

TEST_F(PatchTest, FileShorterThanItsHeaderIsAReadError) {
    const std::vector<Bytes> files = {{}, {0x34}, {0x34, 0x12}, {0x34, 0x12, 0x01}};
    for (const Bytes& file : files) {
        SCOPED_TRACE(std::to_string(file.size()) + " bytes");
        fresh_machine();
        drive.write_appmgr(file);
        Outcome outcome = run_program("Enter");
        EXPECT_EQ(outcome.status, 4);
        EXPECT_EQ(outcome.error, "Fatal error: Read error\n");
        EXPECT_EQ(outcome.boxes, std::vector<std::string>{WELCOME});
        EXPECT_TRUE(same_bytes(file, drive.read()));
    }
}

TEST_F(PatchTest, HeaderAloneHoldsNoRecord) {
    drive.write_appmgr({0x34, 0x12, 0x00, 0x00});
    Outcome outcome = run_program("Enter Enter Enter");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.boxes, (std::vector<std::string>{WELCOME, NO_CHANGES, CLOSING}));
    EXPECT_TRUE(same_bytes({0x34, 0x12, 0x00, 0x00}, drive.read()));
}

TEST_F(PatchTest, MissingFile) {
    Outcome outcome = run_program("Enter");
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.error, "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\n");
    EXPECT_EQ(outcome.boxes, std::vector<std::string>{WELCOME});
    EXPECT_FALSE(fs::exists(drive.appmgr()));
}

TEST_F(PatchTest, AbortDoesNotOpenTheFile) {
    Outcome outcome = run_program("Tab Enter");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.error, "Fatal error: User abort\n");
    EXPECT_FALSE(fs::exists(drive.appmgr()));
}

TEST_F(PatchTest, FileFaults) {
    struct Case {
        const char* what;
        zm::FileOp op;
        size_t n;
        const char* keys;
        int status;
        const char* error;
        std::vector<std::string> boxes;
        std::vector<int> patched;
    };
    const char* read_error = "Fatal error: Read error\n";
    const char* write_error = "Fatal error: Write error\n";
    // Three uncloseable records, answered Yes. The stream is unbuffered: the
    // header is read operation 1, and each record is one seek and one read,
    // then a seek and a write when it is patched. A flush failure makes the
    // stream buffered, so each fflush pushes one record.
    // clang-format off
    const std::vector<Case> cases = {
        {"header read", zm::FileOp::read, 1, "Enter", 4, read_error, {WELCOME}, {}},
        {"second record read", zm::FileOp::read, 3, "Enter Enter", 4, read_error,
         {WELCOME, question("FILER")}, {0}},
        {"seek before the first read", zm::FileOp::seek, 1, "Enter", 4, read_error, {WELCOME}, {}},
        {"seek before the first write", zm::FileOp::seek, 2, "Enter Enter", 5, write_error,
         {WELCOME, question("FILER")}, {}},
        {"seek before the second read", zm::FileOp::seek, 3, "Enter Enter", 4, read_error,
         {WELCOME, question("FILER")}, {0}},
        {"first write", zm::FileOp::write, 1, "Enter Enter", 5, write_error,
         {WELCOME, question("FILER")}, {}},
        {"second write", zm::FileOp::write, 2, "Enter Enter Enter", 5, write_error,
         {WELCOME, question("FILER"), question("APPT")}, {0}},
        {"first flush", zm::FileOp::flush, 1, "Enter Enter", 5, write_error,
         {WELCOME, question("FILER")}, {}},
        {"second flush", zm::FileOp::flush, 2, "Enter Enter Enter", 5, write_error,
         {WELCOME, question("FILER"), question("APPT")}, {0}},
        // The record reached the file, but not surely the disk: the flush
        // that should say so fails.
        {"first sync", zm::FileOp::sync, 1, "Enter Enter", 5, write_error,
         {WELCOME, question("FILER")}, {0}},
    };
    // clang-format on
    const Bytes before = app_file({{U, "FILER"}, {U, "APPT"}, {U, "PHONE"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        drive.write_appmgr(before);
        m().files().fail_at(c.op, c.n);
        Outcome outcome = run_program(c.keys);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.boxes, c.boxes);
        EXPECT_TRUE(same_bytes(patched(before, c.patched), drive.read()));
    }
}

TEST_F(PatchTest, LibraryThatCannotStart) {
    config.graphics = zm::GraphicsPresence::absent;
    fresh_machine();
    drive.write_appmgr(app_file(ONE_UNCLOSEABLE));
    Outcome outcome = run_program("");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error, "Fatal error: ZEB Init failed\n");
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_TRUE(same_bytes(app_file(ONE_UNCLOSEABLE), drive.read()));
}

}  // namespace
