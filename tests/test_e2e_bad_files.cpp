// Data files that are not regular files on drive C: are refused with a
// clear message, by the patch run and by --list, and nothing outside the
// drive is touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/e2e_data.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using zt::e2e::ScratchDrive;

struct BadFile {
    const char* what;
    std::function<void(const fs::path& data_file)> make;
    const char* list_says;  // what --list says of it
};

TEST(EndToEndBadFiles, NonRegularDataFilesAreRefused) {
    const BadFile cases[] = {
        {"a directory", [](const fs::path& f) { fs::create_directories(f); },
         "is not a regular file"},
        {"a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "leads outside drive C:"},
        {"a dangling link", [](const fs::path& f) { fs::create_symlink("nowhere.dat", f); },
         "does not exist"},
        {"a link out of the drive",
         [](const fs::path& f) { fs::create_symlink("/etc/hostname", f); },
         "leads outside drive C:"},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         "is not a regular file"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        fs::create_directories(drive.appmgr().parent_path());
        c.make(drive.appmgr());

        zt::ProcessResult run = zt::run_process(
            ZEBFIX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--keys", "Enter"});
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(run.err, "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\n");

        zt::ProcessResult list =
            zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", drive.root().string()});
        EXPECT_EQ(list.exit_code, 70);
        EXPECT_THAT(list.err, HasSubstr(std::string("APPMGR.DAT ") + c.list_says));
    }
}

}  // namespace
