#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/drive.h"
#include "support/e2e_data.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory tree per test, removed afterwards:
//   base/c/_DAT/APPMGR.DAT      base/outside/secret
//   base/c/Docs/ReadMe README readme
class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "_DAT");
        fs::create_directories(root / "Docs");
        fs::create_directories(base / "outside");
        touch(root / "_DAT" / "APPMGR.DAT");
        for (const char* doc : {"ReadMe", "README", "readme"}) touch(root / "Docs" / doc);
        touch(base / "outside" / "secret");
    }

    static void touch(const fs::path& path) { std::ofstream(path) << "x"; }

    std::optional<fs::path> resolve(std::string_view dos_path) const {
        return zm::Drive(root).resolve(dos_path);
    }

    zt::e2e::ScratchDrive scratch;
    const fs::path base = scratch.root();
    const fs::path root = base / "c";
};

TEST_F(DriveTest, NamesMatchWhateverTheirCaseAndSeparators) {
    const fs::path file = root / "_DAT" / "APPMGR.DAT";
    struct Case {
        std::string_view dos_path;
        fs::path host_path;
    };
    const Case cases[] = {
        {"C:\\_DAT\\APPMGR.DAT", file},
        {"c:/_dat/appmgr.dat", file},
        {"C:\\_Dat/AppMgr.Dat", file},
        {"\\_DAT\\APPMGR.DAT", file},
        {"_dat\\appmgr.dat", file},
        {"C:_DAT\\APPMGR.DAT", file},
        {"C:\\\\_DAT\\.\\\\APPMGR.DAT\\", file},
        {"C:\\_DAT\\", root / "_DAT"},
        {"C:", root},
        {"c:\\", root},
        {".", root},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve(c.dos_path), std::optional(c.host_path)) << c.dos_path;
    }
}

// DOS spells every name in upper case, whatever case the program used.
TEST_F(DriveTest, TheUpperCaseSpellingWinsOverOtherCases) {
    for (std::string_view dos_path : {"C:\\Docs\\readme", "C:\\Docs\\ReadMe", "C:\\docs\\README"})
        EXPECT_EQ(resolve(dos_path), std::optional(root / "Docs" / "README")) << dos_path;
    // No upper-case spelling: the first in byte order.
    fs::remove(root / "Docs" / "README");
    EXPECT_EQ(resolve("C:\\docs\\readme"), std::optional(root / "Docs" / "ReadMe"));
}

// Each name is read as DOS reads it before it is matched: cut to 8.3,
// spaces at either end dropped, "." and ".." resolved as written (".." at
// the root stays there), a final dot meaning no extension.
TEST_F(DriveTest, PathsAreReadAsDosReadsThem) {
    touch(root / "CGA.COM");
    touch(root / "CGA");
    touch(root / "CGAXYZLO.COM");
    touch(root / "LONGFILENAME.TXT");
    fs::create_directories(root / "BIN");
    struct Case {
        std::string_view dos_path;
        std::optional<fs::path> host_path;
    };
    const Case cases[] = {
        {"C:\\BIN\\..\\CGA.COM", root / "CGA.COM"},
        {"C:\\..\\CGA.COM", root / "CGA.COM"},
        {"C:\\..\\..\\BIN\\..\\..\\CGA.COM", root / "CGA.COM"},
        // ".." takes back the name written before it, whatever it is.
        {"C:\\NOPE\\..\\CGA.COM", root / "CGA.COM"},
        {"C:\\CGA.COM\\..\\CGA.COM", root / "CGA.COM"},
        {"C:\\_DAT\\APPMGR.DATX", root / "_DAT" / "APPMGR.DAT"},
        {"C:\\_DATABASE\\APPMGR.DAT", std::nullopt},
        {"C:\\CGAXYZLONG.COM", root / "CGAXYZLO.COM"},
        {"C:\\CGAXYZLO.COMMAND", root / "CGAXYZLO.COM"},
        {"C:\\CGA.COM ", root / "CGA.COM"},
        {"C:\\CGA   .COM", root / "CGA.COM"},
        {"C:\\CGA.CO  ", std::nullopt},
        {"C:\\  CGA.COM", root / "CGA.COM"},
        {"C:\\CGA.  COM", root / "CGA.COM"},
        {"C:\\  CGAXYZLONG.  COMMAND", root / "CGAXYZLO.COM"},
        // Dots with spaces around them are still . and ..
        {"C:\\BIN\\.. \\CGA.COM", root / "CGA.COM"},
        {"C:\\BIN\\  ..\\CGA.COM", root / "CGA.COM"},
        {"C:\\BIN\\ . \\..\\CGA.COM", root / "CGA.COM"},
        {"C:\\BIN\\. \\CGA.COM", std::nullopt},
        {"C:\\  \\CGA.COM", root / "CGA.COM"},
        {"C:\\CGA.", root / "CGA"},
        {"C:\\CGA", root / "CGA"},
        // A host name that is no 8.3 name is not reached by its long name.
        {"C:\\LONGFILENAME.TXT", std::nullopt},
        // Names DOS refuses match nothing.
        {"C:\\CGA..", std::nullopt},
        {"C:\\CGA.C.M", std::nullopt},
        {"C:\\C?A.COM", std::nullopt},
        {"C:\\C*.COM", std::nullopt},
        {"C:\\.COM", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.dos_path), c.host_path) << c.dos_path;

    using Names = std::vector<std::string>;
    EXPECT_EQ(zm::dos_names("c:\\bin\\..\\.\\Cga.Com "), std::optional(Names{"CGA.COM"}));
    EXPECT_EQ(zm::dos_names("C:\\A?\\B"), std::optional(Names{"", "B"}));
    EXPECT_EQ(zm::dos_names("D:\\CGA.COM"), std::nullopt);
}

// DOS reads 79 characters after the drive and its colon, spaces and dots
// counted; a longer path is no path on the drive, whatever it would name.
TEST_F(DriveTest, PathsLongerThanDosReadsAreNoPaths) {
    for (const std::string& path :
         {"C:\\" + std::string(78, 'A'), std::string(79, 'A'), "\\" + std::string(78, ' ')})
        EXPECT_TRUE(zm::dos_names(path).has_value()) << path.size();
    for (const std::string& path :
         {"C:\\" + std::string(79, 'A'), std::string(80, 'A'), "\\CGA.COM" + std::string(72, ' ')})
        EXPECT_EQ(zm::dos_names(path), std::nullopt) << path.size();
    std::string padded = "C:";
    while (padded.size() < 2 + 79 - 7) padded += ".\\";
    padded.resize(2 + 79 - 7);
    touch(root / "CGA.COM");
    EXPECT_EQ(resolve(padded + "CGA.COM"), std::optional(root / "CGA.COM")) << padded;
    EXPECT_EQ(resolve(padded + "\\CGA.COM"), std::nullopt);
}

// The devices DOS knows, by the name before the dot.
TEST(DosDevice, NamesBeforeTheDotAreDevices) {
    struct Case {
        std::string_view name, device;
    };
    const Case cases[] = {
        {"NUL", "NUL"},   {"NUL.TXT", "NUL"},   {"CON", "CON"},       {"AUX.X", "AUX"},
        {"PRN", "PRN"},   {"COM1", "COM1"},     {"COM4.DAT", "COM4"}, {"LPT1", "LPT1"},
        {"LPT3", "LPT3"}, {"CLOCK$", "CLOCK$"}, {"COM5", ""},         {"LPT4", ""},
        {"COM", ""},      {"NULL", ""},         {"XNUL", ""},         {"TXT.NUL", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(zm::dos_device(c.name), c.device) << c.name;
}

TEST_F(DriveTest, PathsOffTheDriveOrMissingAreRefused) {
    fs::create_directory_symlink(base / "outside", root / "out");
    fs::create_symlink(base / "outside" / "secret", root / "secret.lnk");
    fs::create_directory_symlink("../c/_DAT/../..", root / "up");
    fs::create_symlink(root / "nothing", root / "broken");
    for (std::string_view dos_path : {
             "",
             "D:\\_DAT\\APPMGR.DAT",
             "A:",
             "1:\\_DAT",
             "..\\outside\\secret",
             "C:\\out",
             "C:\\out\\secret",
             "C:\\secret.lnk",
             "C:\\up",
             "C:\\up\\outside\\secret",
             "C:\\broken",
             "C:\\_DAT\\MISSING.DAT",
             "C:\\NODIR\\APPMGR.DAT",
             "C:\\_DAT\\APPMGR.DAT\\x",
             "C:\\_DAT\\C:APPMGR.DAT",
         }) {
        EXPECT_EQ(resolve(dos_path), std::nullopt) << dos_path;
    }
}

TEST_F(DriveTest, LinksThatStayInsideTheDriveResolve) {
    fs::create_directory_symlink("_DAT", root / "data");
    fs::create_directory_symlink(root, base / "drive-link");
    EXPECT_EQ(resolve("C:\\DATA\\appmgr.dat"), std::optional(root / "data" / "APPMGR.DAT"));
    // The root itself may be reached through a link.
    EXPECT_EQ(zm::Drive(base / "drive-link").resolve("C:\\_DAT\\APPMGR.DAT"),
              std::optional(base / "drive-link" / "_DAT" / "APPMGR.DAT"));
}

// A root spelled with ".." after a link is the folder the kernel reaches
// (the link target's parent): an absolute link on the drive is matched
// against that folder, never against the text before the "..".
TEST_F(DriveTest, ARootSpelledWithParentStepsIsTheKernels) {
    fs::create_directories(base / "spelled");
    fs::create_directory_symlink(root / "Docs", base / "spelled" / "lnk");
    touch(base / "spelled" / "secret");
    touch(root / "secret");
    fs::create_symlink(base / "spelled" / "secret", root / "sneak");
    const zm::Drive drive(base / "spelled" / "lnk" / "..");
    EXPECT_TRUE(drive.resolve("C:\\_DAT\\APPMGR.DAT"));
    EXPECT_TRUE(drive.resolve("C:\\SECRET"));
    EXPECT_EQ(drive.resolve("C:\\SNEAK"), std::nullopt);
}

TEST_F(DriveTest, AMissingRootResolvesNothing) {
    EXPECT_EQ(zm::Drive(base / "gone").resolve("C:"), std::nullopt);
}

// Opening says why it failed, refuses what is not a regular file before
// opening it (a FIFO would block), and creates only where the path's folder
// exists on the drive.
TEST_F(DriveTest, OpeningAFileSaysWhyItFailed) {
    ASSERT_EQ(mkfifo((root / "_DAT" / "PIPE").c_str(), 0600), 0);
    fs::create_symlink(base / "outside" / "secret", root / "secret.lnk");
    fs::create_symlink("/dev/zero", root / "zero.lnk");
    fs::create_symlink("nothing", root / "broken");
    touch(root / "READONLY");
    fs::permissions(root / "READONLY", fs::perms::owner_read | fs::perms::group_read);
    struct Case {
        std::string_view dos_path;
        int flags;
        zm::DriveError error;
    };
    const Case cases[] = {
        {"C:\\_dat\\appmgr.dat", O_RDWR, zm::DriveError::none},
        {"C:\\_DAT\\PIPE", O_RDONLY, zm::DriveError::wrong_kind},
        {"C:\\_DAT", O_RDONLY, zm::DriveError::wrong_kind},
        {"C:\\secret.lnk", O_RDONLY, zm::DriveError::outside},
        {"C:\\zero.lnk", O_RDONLY, zm::DriveError::outside},
        {"C:\\..\\outside\\secret", O_RDONLY, zm::DriveError::path_not_found},
        {"C:\\broken", O_RDONLY, zm::DriveError::not_found},
        {"C:\\_DAT\\NEW.DAT", O_RDONLY, zm::DriveError::not_found},
        {"C:\\_DAT\\NEW.DAT", O_RDWR | O_CREAT, zm::DriveError::none},
        {"C:\\NODIR\\NEW.DAT", O_RDWR | O_CREAT, zm::DriveError::path_not_found},
        {"C:\\_DAT\\APPMGR.DAT\\NEW.DAT", O_RDONLY, zm::DriveError::path_not_found},
        {"D:\\_DAT\\APPMGR.DAT", O_RDONLY, zm::DriveError::path_not_found},
        {"C:\\_DAT\\A?.DAT", O_RDWR | O_CREAT, zm::DriveError::not_found},
        // A read-only file is refused for writing, also to root, before
        // anything (a truncation) touches it.
        {"C:\\READONLY", O_RDONLY, zm::DriveError::none},
        {"C:\\READONLY", O_RDWR, zm::DriveError::read_only},
        {"C:\\READONLY", O_WRONLY | O_CREAT | O_TRUNC, zm::DriveError::read_only},
        // A file made gets its DOS name.
        {"C:\\_DAT\\made file.txt", O_WRONLY | O_CREAT, zm::DriveError::none},
        // Made new: any file there is in the way, read-only or not.
        {"C:\\_DAT\\APPMGR.DAT", O_RDWR | O_CREAT | O_EXCL, zm::DriveError::exists},
        {"C:\\READONLY", O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, zm::DriveError::exists},
        {"C:\\_DAT\\FRESH.DAT", O_WRONLY | O_CREAT | O_EXCL, zm::DriveError::none},
        {"C:\\NODIR\\FRESH.DAT", O_WRONLY | O_CREAT | O_EXCL, zm::DriveError::path_not_found},
    };
    const zm::Drive drive(root);
    for (const Case& c : cases) {
        const zm::DriveEntry entry = drive.open_file(c.dos_path, c.flags);
        EXPECT_EQ(entry.error, c.error) << c.dos_path;
        EXPECT_EQ(entry.fd.valid(), c.error == zm::DriveError::none) << c.dos_path;
    }
    EXPECT_TRUE(fs::is_regular_file(root / "_DAT" / "NEW.DAT"));
    EXPECT_TRUE(fs::is_regular_file(root / "_DAT" / "MADE FIL.TXT"));
    EXPECT_EQ(zt::e2e::read_file_text(root / "READONLY"), "x");
    EXPECT_EQ(zt::e2e::read_file_text(base / "outside" / "secret"), "x");
    EXPECT_EQ(zt::e2e::read_file_text(root / "_DAT" / "APPMGR.DAT"), "x");
    EXPECT_TRUE(fs::is_regular_file(root / "_DAT" / "FRESH.DAT"));
}

// A device's name is the device in any folder that exists, whatever the
// host holds under that name: no host file is looked at, opened or made.
TEST_F(DriveTest, DeviceNamesNeverReachAHostFile) {
    touch(root / "CON.TXT");
    touch(root / "_DAT" / "nul");
    fs::create_directories(root / "PRN");
    const zt::e2e::FileTree before = zt::e2e::files_of(root);
    struct Case {
        std::string_view dos_path;
        int flags;
        zm::DriveError error;
        std::string_view device;
    };
    const Case cases[] = {
        {"C:\\CON.TXT", O_RDONLY, zm::DriveError::device, "CON"},
        {"C:\\_DAT\\NUL", O_RDWR | O_CREAT | O_TRUNC, zm::DriveError::device, "NUL"},
        {"C:\\_DAT\\nul.dat", O_WRONLY | O_CREAT, zm::DriveError::device, "NUL"},
        {"C:\\_DAT\\..\\clock$", O_WRONLY | O_CREAT, zm::DriveError::device, "CLOCK$"},
        {"C:\\PRN", O_RDONLY, zm::DriveError::device, "PRN"},
        {"C:\\LPT2.  TXT ", O_WRONLY | O_APPEND | O_CREAT, zm::DriveError::device, "LPT2"},
        // Made new, a device is there already.
        {"C:\\_DAT\\NUL", O_WRONLY | O_CREAT | O_EXCL, zm::DriveError::exists, "NUL"},
        {"C:\\COM3", O_WRONLY | O_CREAT | O_EXCL, zm::DriveError::exists, "COM3"},
        // Only the last name can be a device, and its folders must exist.
        {"C:\\NODIR\\NUL", O_WRONLY | O_CREAT, zm::DriveError::path_not_found, ""},
        {"C:\\CON.TXT\\NUL", O_RDONLY, zm::DriveError::path_not_found, ""},
        {"C:\\NUL\\X.TXT", O_WRONLY | O_CREAT, zm::DriveError::path_not_found, ""},
    };
    const zm::Drive drive(root);
    for (const Case& c : cases) {
        const zm::DriveEntry entry = drive.open_file(c.dos_path, c.flags);
        EXPECT_EQ(entry.error, c.error) << c.dos_path;
        EXPECT_EQ(entry.device, c.device) << c.dos_path;
        EXPECT_FALSE(entry.fd.valid()) << c.dos_path;
    }
    EXPECT_EQ(resolve("C:\\CON.TXT"), std::nullopt);
    EXPECT_FALSE(drive.open_directory("C:\\PRN"));
    EXPECT_EQ(zt::e2e::files_of(root), before);
}

}  // namespace
