// The machine's DOS as a program sees it through the platform: the
// environment as DOS keeps it, INT 21h, the errors of a failed open, and
// the DOS lines of the trace.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "support/e2e_data.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using zt::request;

class DosTest : public zt::MachineTest {
protected:
    zt::e2e::ScratchDrive drive;

    void SetUp() override {
        config.drive_c = drive.root();
        zt::MachineTest::SetUp();
    }
};

TEST_F(DosTest, TheEnvironmentIsKeptAsDosKeepsIt) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env host;
        std::optional<std::string> cgagraph;
    };
    const Case cases[] = {
        {{{"cgagraph", "C:\\CGA"}}, "C:\\CGA"},
        {{{"cgagraph", "low"}, {"CGAGRAPH", "upper"}, {"CgaGraph", "mixed"}}, "upper"},
        // No upper-case spelling: the first in byte order.
        {{{"cgagraph", "low"}, {"CgaGraph", "mixed"}}, "mixed"},
        {{{"CGAGRAPH", ""}}, std::nullopt},
        // The upper-case one wins, and empty it is no variable.
        {{{"CGAGRAPH", ""}, {"cgagraph", "low"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        config.env = c.host;
        make_machine();
        const char* value = plat_getenv("CGAGRAPH");
        EXPECT_EQ(value ? std::optional<std::string>(value) : std::nullopt, c.cgagraph)
            << ::testing::PrintToString(c.host);
        EXPECT_EQ(plat_getenv("cgagraph"), nullptr);
    }
    m().set_env("zeb_set", "x");
    EXPECT_STREQ(plat_getenv("ZEB_SET"), "x");
    m().set_env("ZEB_SET", "");
    EXPECT_EQ(plat_getenv("ZEB_SET"), nullptr);
}

// AH=30h answers the model's DOS; any other function is refused as DOS
// refuses one it does not know, and the trace shows it.
TEST_F(DosTest, Int21AnswersTheVersionAndRefusesWhatItDoesNotServe) {
    struct Case {
        zm::Model model;
        uint16_t ax_in, ax_out;
        bool carry;
    };
    const Case cases[] = {
        {zm::Model::hp95, 0x3000, 0x1603, false},  // MS-DOS 3.22
        {zm::Model::hp100, 0x3000, 0x0005, false}, {zm::Model::none, 0x30FF, 0x0005, false},
        {zm::Model::hp100, 0x4C00, 0x0001, true},  {zm::Model::hp100, 0x3D02, 0x0001, true},
        {zm::Model::hp95, 0xFF00, 0x0001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(request(0x21, c.ax_in));
        config.model = c.model;
        make_machine();
        Regs regs{c.ax_in, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0, 0};
        plat_int86(0x21, &regs, &regs);
        EXPECT_EQ(regs.ax, c.ax_out);
        EXPECT_EQ(regs.cflag != 0, c.carry);
        EXPECT_EQ((regs.flags & FLAG_CARRY) != 0, c.carry);
        EXPECT_EQ(regs.dx, 0x3333);
        EXPECT_EQ(regs.si, 0x4444);
        ASSERT_EQ(m().trace().size(), 1u);
        char answer[40];
        std::snprintf(answer, sizeof answer, "-> AX=%04X", c.ax_out);
        EXPECT_NE(m().trace()[0].find(answer), std::string::npos) << m().trace()[0];
        EXPECT_TRUE(m().trace()[0].ends_with(c.carry ? "FL=0001" : "FL=0000")) << m().trace()[0];
    }
}

// errno is what a DOS C library sets, so perror says why; the trace names
// the DOS error.
TEST_F(DosTest, AFailedOpenSaysWhyThroughErrno) {
    fs::create_directories(drive.root() / "_DAT");
    std::ofstream(drive.root() / "_DAT" / "APPMGR.DAT") << "data";
    std::ofstream(drive.root() / "RO.TXT") << "ro";
    fs::permissions(drive.root() / "RO.TXT", fs::perms::owner_read);
    // One character past what DOS reads, though it names the data file.
    std::string long_path = "C:\\";
    for (int i = 0; i < 32; ++i) long_path += ".\\";
    long_path += "_DAT\\APPMGR.DAT";
    ASSERT_EQ(long_path.size(), 2 + zm::DOS_MAX_PATH + 1);
    struct Case {
        const char* path;
        const char* mode;
        int error;
        int dos_error;
    };
    const Case cases[] = {
        {"C:\\_DAT\\MISSING.DAT", "rb", ENOENT, zm::DOS_FILE_NOT_FOUND},
        {"C:\\NODIR\\APPMGR.DAT", "rb", ENOENT, zm::DOS_PATH_NOT_FOUND},
        {"D:\\_DAT\\APPMGR.DAT", "rb", ENOENT, zm::DOS_PATH_NOT_FOUND},
        {"C:\\_DAT", "rb", EACCES, zm::DOS_ACCESS_DENIED},
        {"C:\\", "rb", EACCES, zm::DOS_ACCESS_DENIED},
        {"C:\\RO.TXT", "rb+", EACCES, zm::DOS_ACCESS_DENIED},
        {"C:\\RO.TXT", "wb", EACCES, zm::DOS_ACCESS_DENIED},
        {"C:\\_DAT", "wb", EACCES, zm::DOS_ACCESS_DENIED},
        {"C:\\_DAT\\APPMGR.DAT", "q", EINVAL, zm::DOS_INVALID_ACCESS_CODE},
        {"C:\\_DAT\\APPMGR.DAT", "wbx", EEXIST, zm::DOS_FILE_EXISTS},
        {"C:\\RO.TXT", "wx", EEXIST, zm::DOS_FILE_EXISTS},
        {"NUL", "wbx", EEXIST, zm::DOS_FILE_EXISTS},
        {"C:\\_DAT\\CON", "rb", EACCES, zm::DOS_ACCESS_DENIED},
        {"aux.txt", "ab", EACCES, zm::DOS_ACCESS_DENIED},
        {long_path.c_str(), "rb", ENOENT, zm::DOS_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.mode);
        m().clear_trace();
        errno = 0;
        EXPECT_EQ(plat_fopen(c.path, c.mode), nullptr);
        EXPECT_STREQ(std::strerror(errno), std::strerror(c.error));
        EXPECT_EQ(m().dos_error(), c.dos_error);
        ASSERT_EQ(m().trace().size(), 1u);
        EXPECT_EQ(m().trace()[0], "DOS fopen " + zm::quote_dos_text(c.path) + " \"" + c.mode +
                                      "\" -> NULL (DOS error " + std::to_string(c.dos_error) +
                                      ", " + zm::dos_error_text(c.dos_error) + ")");
    }
    EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "RO.TXT"), "ro");
    EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "_DAT" / "APPMGR.DAT"), "data");
    EXPECT_FALSE(fs::exists(drive.root() / "_DAT" / "CON"));
    EXPECT_FALSE(fs::exists(drive.root() / "AUX.TXT"));

    // The file placed at a DOS path is there too for a create-new.
    const fs::path placed = drive.root() / "placed.dat";
    std::ofstream(placed) << "placed";
    config.placed_file = zm::PlacedFile{"C:\\_DAT\\NEW.DAT", placed};
    make_machine();
    EXPECT_EQ(plat_fopen("C:\\_DAT\\NEW.DAT", "wbx"), nullptr);
    EXPECT_EQ(m().dos_error(), zm::DOS_FILE_EXISTS);
    EXPECT_EQ(zt::e2e::read_file_text(placed), "placed");

    // Another program holding the file for update: as SHARE answers.
    const int other = ::open((drive.root() / "_DAT" / "APPMGR.DAT").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    m().capture_stderr();
    EXPECT_EQ(plat_fopen("C:\\_DAT\\APPMGR.DAT", "rb+"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(m().dos_error(), zm::DOS_SHARING_VIOLATION);
    ::close(other);
}

// The program has DOS's 20 handles less the 5 of the standard devices. With
// 15 open (the NUL device's count), an open fails with error 4 before the
// file is looked for, though a path DOS cannot read fails as such, and a
// child program cannot be read; closing a file frees its handle, and the
// exit closes whatever is still open. Streams the host opens itself take
// none of them.
TEST_F(DosTest, FifteenFilesOpenAtOnceAndNoMore) {
    std::ofstream(drive.root() / "DATA.BIN") << "data";
    std::ofstream(drive.root() / "RUN.COM") << "#!/bin/sh\nexit 3\n";
    fs::permissions(drive.root() / "RUN.COM", fs::perms::owner_all);
    ASSERT_NE(m().files().open(drive.root() / "DATA.BIN", "rb"), nullptr);
    std::vector<FILE*> open;
    for (int i = 0; i < zm::DOS_PROGRAM_HANDLES; ++i) {
        open.push_back(plat_fopen(i % 5 == 1 ? "NUL" : "C:\\DATA.BIN", "rb"));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    const size_t before = mark();
    errno = 0;
    EXPECT_EQ(plat_fopen("C:\\NEW.TXT", "wb"), nullptr);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(plat_fopen("NUL", "wb"), nullptr);
    EXPECT_EQ(plat_fopen("C:\\NOPE\\DATA.BIN", "rb"), nullptr);
    EXPECT_EQ(plat_fopen("D:\\DATA.BIN", "rb"), nullptr);
    EXPECT_EQ(plat_spawn("C:\\RUN.COM"), -1);
    EXPECT_TRUE(m().spawned().empty());
    EXPECT_FALSE(fs::exists(drive.root() / "NEW.TXT"));
    EXPECT_EQ(plat_fclose(open[1]), 0);  // a NUL stream
    EXPECT_EQ(plat_spawn("C:\\RUN.COM"), 3);
    open[1] = plat_fopen("C:\\NEW.TXT", "wb");
    EXPECT_NE(open[1], nullptr);
    EXPECT_EQ(plat_fopen("C:\\DATA.BIN", "rb"), nullptr);
    const std::vector<std::string> expected = {
        R"(DOS fopen "C:\NEW.TXT" "wb" -> NULL (DOS error 4, too many open files))",
        R"(DOS fopen "NUL" "wb" -> NULL (DOS error 4, too many open files))",
        R"(DOS fopen "C:\NOPE\DATA.BIN" "rb" -> NULL (DOS error 4, too many open files))",
        R"(DOS fopen "D:\DATA.BIN" "rb" -> NULL (DOS error 3, path not found))",
        R"(DOS spawn "C:\RUN.COM" -> -1 (DOS error 2, file not found))",
        "DOS fclose stream 2 -> 0",
        R"(DOS spawn "C:\RUN.COM" -> 3)",
        R"(DOS fopen "C:\NEW.TXT" "wb" -> stream 16)",
        R"(DOS fopen "C:\DATA.BIN" "rb" -> NULL (DOS error 4, too many open files))",
    };
    EXPECT_EQ(trace_since(before), expected);
    EXPECT_EQ(m().run([] { plat_exit(0); }), 0);
    EXPECT_EQ(m().files_opened(), 16u);
    EXPECT_EQ(m().files_open_at_exit(), 1u + zm::DOS_PROGRAM_HANDLES);
    EXPECT_EQ(m().files().open_count(), 0u);
}

// NUL, by any extension and in any folder: reads end at once, writes are
// taken and dropped (not where the mode refuses them), and it stays at 0;
// it is no file to look for and no program. No other device name opens,
// and none makes a host file.
// The exit comes back to Machine::run by a throw or, for a program whose
// frames hold nothing, by a jump: either way with its status, from a key
// wait as from plat_exit, with the streams still open closed, and the
// machine ready for the next run. A run that returns has no status, and an
// exit outside any run still throws.
TEST_F(DosTest, TheExitComesBackToTheRunByThrowOrByJump) {
    std::ofstream(drive.root() / "DATA.BIN") << "data";
    for (const bool jumps : {false, true}) {
        SCOPED_TRACE(jumps ? "jumps" : "throws");
        config.exit_jumps = jumps;
        make_machine();
        m().capture_stderr();
        const auto open_then_wait_for_a_key = [] {
            ASSERT_NE(plat_fopen("C:\\DATA.BIN", "rb"), nullptr);
            Regs regs{};
            plat_int86(0x16, &regs, &regs);
        };
        EXPECT_EQ(m().run(open_then_wait_for_a_key), zm::EXIT_KEYS_EXHAUSTED);
        EXPECT_EQ(m().files_open_at_exit(), 1u);
        EXPECT_EQ(m().files().open_count(), 0u);
        EXPECT_EQ(m().run([] { plat_exit(7); }), 7);
        EXPECT_EQ(m().run([] {}), std::nullopt);
        EXPECT_THROW(plat_exit(3), zm::MachineExit);
    }
}

TEST_F(DosTest, TheNulDeviceTakesWritesAndGivesNothing) {
    fs::create_directories(drive.root() / "BIN");
    FILE* nul = plat_fopen("C:\\BIN\\nul.txt", "rb+");
    ASSERT_NE(nul, nullptr);
    char buffer[4];
    EXPECT_EQ(plat_fread(buffer, 1, sizeof buffer, nul), 0u);
    EXPECT_TRUE(std::feof(nul));
    EXPECT_EQ(plat_fwrite("abc", 1, 3, nul), 3u);
    EXPECT_EQ(plat_fseek(nul, 10, SEEK_SET), 0);
    EXPECT_EQ(plat_ftell(nul), 0);
    EXPECT_EQ(plat_fseek(nul, 0, SEEK_END), 0);
    EXPECT_EQ(plat_ftell(nul), 0);
    EXPECT_EQ(plat_fflush(nul), 0);
    EXPECT_EQ(plat_fclose(nul), 0);
    FILE* read_only = plat_fopen("NUL", "rb");
    ASSERT_NE(read_only, nullptr);
    EXPECT_EQ(plat_fwrite("abc", 1, 3, read_only), 0u);
    EXPECT_EQ(plat_fclose(read_only), 0);
    FILE* write_only = plat_fopen("NUL.", "ab");
    ASSERT_NE(write_only, nullptr);
    EXPECT_EQ(plat_fread(buffer, 1, sizeof buffer, write_only), 0u);
    EXPECT_TRUE(std::ferror(write_only));
    EXPECT_EQ(plat_fwrite("abc", 1, 3, write_only), 3u);
    EXPECT_EQ(plat_fclose(write_only), 0);

    EXPECT_EQ(plat_file_exists("NUL"), 0);
    EXPECT_EQ(plat_spawn("C:\\BIN\\NUL.COM"), -1);
    EXPECT_EQ(m().dos_error(), zm::DOS_ACCESS_DENIED);
    for (const char* device :
         {"CON", "C:\\BIN\\AUX.DAT", "prn", "COM1", "COM4.TXT", "LPT1", "LPT3", "CLOCK$"}) {
        for (const char* mode : {"rb", "wb", "ab+"}) {
            errno = 0;
            EXPECT_EQ(plat_fopen(device, mode), nullptr) << device << " " << mode;
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(m().dos_error(), zm::DOS_ACCESS_DENIED);
        }
    }
    EXPECT_EQ(zt::e2e::files_of(drive.root()), (zt::e2e::FileTree{{"BIN/", {}}}));
}

// One line per call, in call order, streams numbered as they open; the
// failed spawn says why.
TEST_F(DosTest, EveryCallWritesItsDosLine) {
    fs::create_directories(drive.root() / "BIN");
    std::ofstream(drive.root() / "DATA.BIN") << "0123456789";
    std::ofstream(drive.root() / "BIN" / "RUN.COM") << "#!/bin/sh\nexit 3\n";
    fs::permissions(drive.root() / "BIN" / "RUN.COM", fs::perms::owner_all);
    std::ofstream(drive.root() / "DOS.COM") << "\xB8\x07\x4C\xCD\x21";  // mov ax,4C07h; int 21h
    fs::permissions(drive.root() / "DOS.COM", fs::perms::owner_all);
    m().set_env("RUN", "C:\\BIN\\RUN.COM");

    FILE* first = plat_fopen("c:\\data.bin", "rb");
    FILE* second = plat_fopen("C:\\BIN\\..\\NEW.TXT", "w+");
    ASSERT_TRUE(first && second);
    char buffer[12];  // room for the 3 x 4 bytes asked for
    EXPECT_EQ(plat_fread(buffer, 4, 3, first), 2u);
    EXPECT_EQ(plat_fseek(first, -2, SEEK_END), 0);
    EXPECT_EQ(plat_ftell(first), 8);
    EXPECT_EQ(plat_fwrite("abc", 1, 3, second), 3u);
    EXPECT_EQ(plat_fflush(second), 0);
    EXPECT_EQ(plat_fseek(second, 1, SEEK_CUR), 0);
    EXPECT_EQ(plat_fclose(first), 0);
    EXPECT_EQ(plat_fclose(second), 0);
    FILE* third = plat_fopen("C:\\NEW.TXT", "rb");
    ASSERT_TRUE(third);
    EXPECT_EQ(plat_file_exists(plat_getenv("RUN")), 1);
    EXPECT_EQ(plat_spawn("C:\\BIN\\RUN.COM"), 3);
    EXPECT_EQ(plat_file_exists("C:\\BIN"), 0);
    EXPECT_EQ(plat_spawn("C:\\NONE.COM"), -1);
    EXPECT_EQ(plat_spawn("C:\\NODIR\\RUN.COM"), -1);
    EXPECT_EQ(plat_spawn("C:\\DOS.COM"), -1);
    EXPECT_EQ(errno, ENOEXEC);
    EXPECT_EQ(m().run([] { plat_exit(2); }), 2);

    const std::vector<std::string> expected = {
        R"(DOS fopen "c:\data.bin" "rb" -> stream 1)",
        R"(DOS fopen "C:\BIN\..\NEW.TXT" "w+" -> stream 2)",
        "DOS fread 4 x 3 from stream 1 -> 2",
        "DOS fseek stream 1 to -2 from end -> 0",
        "DOS ftell stream 1 -> 8",
        "DOS fwrite 1 x 3 to stream 2 -> 3",
        "DOS fflush stream 2 -> 0",
        "DOS fseek stream 2 to 1 from current -> 0",
        "DOS fclose stream 1 -> 0",
        "DOS fclose stream 2 -> 0",
        R"(DOS fopen "C:\NEW.TXT" "rb" -> stream 3)",
        R"(DOS getenv "RUN" -> "C:\BIN\RUN.COM")",
        R"(DOS file_exists "C:\BIN\RUN.COM" -> 1)",
        R"(DOS spawn "C:\BIN\RUN.COM" -> 3)",
        R"(DOS file_exists "C:\BIN" -> 0)",
        R"(DOS spawn "C:\NONE.COM" -> -1 (DOS error 2, file not found))",
        R"(DOS spawn "C:\NODIR\RUN.COM" -> -1 (DOS error 2, file not found))",
        R"(DOS spawn "C:\DOS.COM" -> -1 (DOS error 11, invalid format))",
        "DOS exit 2",
    };
    EXPECT_EQ(m().trace(), expected);
    EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "NEW.TXT"), "abc");
}

// Paths read as written; only what could be taken for an escape is escaped.
TEST(DosText, QuotingKeepsPathsReadable) {
    struct Case {
        std::string text, quoted;
    };
    const Case cases[] = {
        {R"(C:\_DAT\APPMGR.DAT)", R"("C:\_DAT\APPMGR.DAT")"},
        {R"(C:\_DAT\)", R"("C:\_DAT\\")"},
        {R"(C:\x41)", R"("C:\\x41")"},
        {R"(C:\X41)", R"("C:\X41")"},
        {R"(a\\b)", R"("a\\\b")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {"C:\\\x01", R"("C:\\\x01")"},
        {"tab\there\xE9", R"("tab\x09here\xE9")"},
    };
    for (const Case& c : cases) EXPECT_EQ(zm::quote_dos_text(c.text), c.quoted) << c.text;
}

}  // namespace
