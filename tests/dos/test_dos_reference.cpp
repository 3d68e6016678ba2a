// The machine's DOS compared with DOSBox's. The same list of operations runs
// twice: in dosbox through INT 21h (DOSOPS.COM, see dosops.asm) on a
// temporary drive C:, and through the machine's platform calls on a copy of
// that drive. Both write one line per operation, the operation followed by
// " -> " and the answer, and the two lists must agree line by line, as must
// the two drives afterwards. Where the machine differs from DOS on purpose
// (the lock, writes synced to the disk, host programs as child programs),
// the test is named for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/trace.h"
#include "support/e2e_data.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

const fs::path PROGRAMS = DOS_PROGRAMS_DIR;

// What is missing to run the reference, or nothing.
std::string missing_reference() {
    if (zt::find_program("dosbox").empty()) return "dosbox (Debian package dosbox)";
    if (!fs::exists(PROGRAMS / "DOSOPS.COM")) return "the DOS programs (nasm at configure time)";
    return "";
}

#define REQUIRE_REFERENCE()                                                                 \
    do {                                                                                    \
        const std::string missing = missing_reference();                                    \
        if (!missing.empty()) {                                                             \
            const char* required = std::getenv("ZEBFIX_DOSBOX_REQUIRED");                   \
            if (required && std::string(required) == "1") FAIL() << "missing: " << missing; \
            GTEST_SKIP() << "missing: " << missing;                                         \
        }                                                                                   \
    } while (0)

// DOSOPS.COM writes the bytes of an answer as the trace writes drawn text.
std::string escaped(std::string_view bytes) { return zm::escape_trace_text(bytes); }

// Lets the unprivileged user dosbox runs as (when the tests run as root)
// read and write the tree; files without a write bit stay read-only.
void open_to_everyone(const fs::path& dir) {
    fs::permissions(dir, fs::perms::all);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_symlink()) continue;
        if (entry.is_directory()) {
            fs::permissions(entry.path(), fs::perms::all);
        } else if ((entry.status().permissions() & fs::perms::owner_write) == fs::perms::none) {
            fs::permissions(entry.path(),
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        } else {
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::group_write |
                                              fs::perms::others_read | fs::perms::others_write);
        }
    }
}

// The operations run by DOSOPS.COM in dosbox on the drive; set_lines are
// SET commands the autoexec gives first.
Lines run_in_dosbox(const fs::path& drive, const Lines& ops, const Lines& set_lines = {}) {
    zt::e2e::ScratchDrive tools;
    fs::copy_file(PROGRAMS / "DOSOPS.COM", tools.root() / "DOSOPS.COM");
    {
        std::ofstream out(tools.root() / "OPS.TXT", std::ios::binary);
        for (const std::string& op : ops) out << op << "\r\n";
    }
    const fs::path conf = tools.root() / "dosbox.conf";
    {
        std::ofstream out(conf);
        out << "[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n"
            << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n"
            << "mount c \"" << drive.string() << "\"\n"
            << "mount y \"" << tools.root().string() << "\"\n";
        for (const std::string& line : set_lines) out << line << "\n";
        out << "c:\nY:\\DOSOPS.COM\nexit\n";
    }
    // As root, dosbox would write a read-only file (it opens host files as
    // they are), which DOS never does: it runs as nobody then.
    std::vector<std::string> args = {"-conf", conf.string(), "-noconsole"};
    std::string exe = "dosbox";
    if (geteuid() == 0) {
        open_to_everyone(drive);
        open_to_everyone(tools.root());
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "dosbox"});
        exe = "setpriv";
    }
    zt::ProcessOptions options;
    options.env = {{"HOME", tools.root().string()},
                   {"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"}};
    options.timeout = std::chrono::seconds(60);
    const zt::ProcessResult run = zt::run_process(zt::find_program(exe), args, options);
    EXPECT_FALSE(run.timed_out) << "dosbox did not end";
    std::ifstream in(tools.root() / "RESULT.TXT", std::ios::binary);
    EXPECT_TRUE(in) << "dosbox wrote no results: " << run.err;
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The same operations through the machine's platform calls.
class MachineSide {
public:
    explicit MachineSide(const fs::path& drive, Env env = {}, zm::Model model = zm::Model::none)
        : machine_(config(drive, std::move(env), model)) {}

    zm::Machine& machine() { return machine_; }

    Lines run(const Lines& ops) {
        Lines lines;
        for (const std::string& op : ops) lines.push_back(op + " -> " + answer(op));
        return lines;
    }

private:
    static zm::MachineConfig config(const fs::path& drive, Env env, zm::Model model) {
        zm::MachineConfig config;
        config.drive_c = drive;
        config.env = std::move(env);
        config.model = model;
        return config;
    }

    std::string failed() { return "error " + std::to_string(machine_.dos_error()); }

    std::string answer(const std::string& op) {
        const std::string rest = op.size() > 2 ? op.substr(2) : "";
        // No stream open (after a close or a failed open): DOS's invalid handle.
        const std::string invalid_handle = "error 6";
        switch (op[0]) {
            case 'O': {
                const size_t space = rest.find(' ');
                const std::string mode = rest.substr(0, space);
                const std::string path = space == std::string::npos ? "" : rest.substr(space + 1);
                stream_ = plat_fopen(path.c_str(), mode.c_str());
                return stream_ ? "ok" : failed();
            }
            case 'R': {
                if (!stream_) return invalid_handle;
                std::string buffer(std::stoul(rest), '\0');
                const size_t got = plat_fread(buffer.data(), 1, buffer.size(), stream_);
                return std::to_string(got) + " \"" + escaped(buffer.substr(0, got)) + "\"";
            }
            case 'W':
                if (!stream_) return invalid_handle;
                return std::to_string(plat_fwrite(rest.data(), 1, rest.size(), stream_));
            case 'S': {
                if (!stream_) return invalid_handle;
                const size_t space = rest.find(' ');
                const long offset = std::stol(rest.substr(0, space));
                const int how = std::stoi(rest.substr(space + 1));
                if (plat_fseek(stream_, offset, how) != 0) return "seek failed";
                return std::to_string(plat_ftell(stream_));
            }
            case 'C':
                if (!stream_) return invalid_handle;
                plat_fclose(stream_);
                stream_ = nullptr;
                return "ok";
            case 'E': {
                const char* value = plat_getenv(rest.c_str());
                return value ? "\"" + escaped(value) + "\"" : "unset";
            }
            case 'X': {
                const int status = plat_spawn(rest.c_str());
                return status >= 0 ? std::to_string(status) : failed();
            }
            case 'V': {
                Regs regs{0x3000, 0, 0, 0, 0, 0, 0, 0};
                plat_int86(0x21, &regs, &regs);
                return std::to_string(regs.ax & 0xFF) + "." + std::to_string(regs.ax >> 8);
            }
        }
        return "unknown operation";
    }

    zm::Machine machine_;
    FILE* stream_ = nullptr;
};

::testing::AssertionResult same_lines(const Lines& dos, const Lines& machine) {
    if (dos == machine) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "DOS (left) and the machine (right) differ:\n";
    for (size_t i = 0; i < std::max(dos.size(), machine.size()); ++i) {
        const std::string left = i < dos.size() ? dos[i] : "(none)";
        const std::string right = i < machine.size() ? machine[i] : "(none)";
        failure << (left == right ? "   " : " ! ") << left;
        if (left != right) failure << "   |   " << right;
        failure << "\n";
    }
    return failure;
}

void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Two copies of one drive: one for dosbox, one for the machine.
class DosReference : public ::testing::Test {
protected:
    void SetUp() override {
        write(dos_c() / "_DAT" / "APPMGR.DAT", "APPMGR.DAT-0123456789");
        write(dos_c() / "CGA.COM", "CGA.COM");
        write(dos_c() / "CGA", "CGA");
        write(dos_c() / "CGAXYZLO.COM", "CGAXYZLO.COM");
        write(dos_c() / "longfilename.txt", "long");
        write(dos_c() / "lower.txt", "lower");
        write(dos_c() / "RO.TXT", "read-only");
        fs::permissions(dos_c() / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directories(dos_c() / "BIN");
        fs::create_directories(dos_c() / "EMPTY");
    }

    fs::path dos_c() const { return dos_drive.root(); }
    fs::path machine_c() const { return machine_drive.root(); }
    void copy_drive() const { fs::copy(dos_c(), machine_c(), fs::copy_options::recursive); }

    // Both runs of the operations, compared, and the drives afterwards.
    void compare(const Lines& ops, const Lines& set_lines = {}, const Env& env = {}) {
        copy_drive();
        const Lines dos = run_in_dosbox(dos_c(), ops, set_lines);
        MachineSide machine(machine_c(), env);
        EXPECT_TRUE(same_lines(dos, machine.run(ops)));
        EXPECT_EQ(zt::e2e::files_of(dos_c()), zt::e2e::files_of(machine_c()));
    }

    zt::e2e::ScratchDrive dos_drive, machine_drive;
};

// Every path form opens what DOS opens, or fails as DOS fails. Each open is
// read from, so the lines say which file it was.
TEST_F(DosReference, PathFormsNameWhatDosNames) {
    REQUIRE_REFERENCE();
    Lines ops;
    for (const char* path :
         {// The data file.
          "C:\\_DAT\\APPMGR.DAT", "c:/_dat/appmgr.dat", "\\_DAT\\APPMGR.DAT", "_DAT\\APPMGR.DAT",
          "C:_DAT\\APPMGR.DAT", "C:\\_DAT\\.\\APPMGR.DAT", "C:\\\\_DAT\\\\APPMGR.DAT",
          "C:\\_DAT\\APPMGR.DAT\\", "C:\\_DAT\\APPMGR.DATX", "C:\\_DAT\\APPMGR .DAT",
          "C:\\_DAT\\..\\_DAT\\APPMGR.DAT",
          // ".." (at the root it stays there), 8.3, trailing spaces, a final dot.
          "C:\\BIN\\..\\CGA.COM", "C:\\..\\CGA.COM", "C:\\NOPE\\..\\CGA.COM",
          "C:\\_DAT\\..\\..\\CGA.COM", "C:\\CGAXYZLONG.COM", "C:\\CGA.COM ", "C:\\CGA .COM",
          "C:\\CGA.", "C:\\CGA", "C:\\LOWER.TXT",
          // What DOS does not find.
          "C:\\LONGFILENAME.TXT", "C:\\CGA..", "C:\\CGA.C.M", "C:\\C?A.COM", "C:\\C*.COM",
          "C:\\NOPE.TXT", "C:\\NOPE\\CGA.COM", "C:\\CGA.COM\\CGA.COM", "D:\\CGA.COM",
          // Folders are no files.
          "C:\\BIN", "C:\\BIN\\", "C:\\EMPTY\\.", "C:\\", "C:"}) {
        ops.push_back(std::string("O r ") + path);
        ops.push_back("R 32");
        ops.push_back("C");
    }
    compare(ops);
}

// Opens in each mode on a present file, a missing one, a read-only one and
// a folder; what was written shows in the drives compared afterwards.
TEST_F(DosReference, OpensInEachModeAsDosOpens) {
    REQUIRE_REFERENCE();
    Lines ops;
    for (const char* mode : {"r", "r+", "w", "w+", "a", "a+"}) {
        const bool writes = mode[0] != 'r' || mode[1] == '+';
        for (const char* path :
             {"C:\\CGA.COM", "C:\\BIN\\NEW.TXT", "C:\\RO.TXT", "C:\\BIN", "C:\\NOPE\\NEW.TXT"}) {
            // DOSBox answers a create it cannot do (over a read-only file
            // or a folder) with "file not found" where DOS answers "access
            // denied", as the machine does (see test_dos.cpp): left out here.
            const std::string named = path;
            if (mode[0] == 'w' && (named == "C:\\RO.TXT" || named == "C:\\BIN")) continue;
            ops.push_back(std::string("O ") + mode + " " + path);
            if (mode[0] != 'w' && mode[0] != 'a') ops.push_back("R 4");
            if (writes) ops.push_back(std::string("W <") + mode + ">");
            ops.push_back("C");
        }
    }
    compare(ops);
}

// Reads at and across the end give short counts; a seek past the end
// reads nothing, and a write there fills the gap.
TEST_F(DosReference, ReadsSeeksAndWritesAtAndPastTheEnd) {
    REQUIRE_REFERENCE();
    compare({"O r+ C:\\_DAT\\APPMGR.DAT",
             "R 4",
             "S 4 0",
             "R 6",
             "S 16 0",
             "R 10",
             "R 10",
             "S 0 2",
             "R 1",
             "S 3 1",
             "R 1",
             "S 100 0",
             "R 5",
             "W past the end",
             "S 0 2",
             "S 90 0",
             "R 20",
             "S 2 0",
             "W xy",
             "S 0 0",
             "R 8",
             "C"});
}

// Names in upper case, an empty value no variable, as DOS's SET keeps them.
TEST_F(DosReference, TheEnvironmentAsDosKeepsIt) {
    REQUIRE_REFERENCE();
    compare({"E CGAGRAPH", "E cgagraph", "E EMPTY", "E NOPE", "E ZEB_PATH", "V"},
            {"SET cgagraph=C:\\BIN\\..\\CGA.COM", "SET EMPTY=", "SET Zeb_Path=C:\\A;C:\\B"},
            {{"cgagraph", "C:\\BIN\\..\\CGA.COM"}, {"EMPTY", ""}, {"Zeb_Path", "C:\\A;C:\\B"}});
}

// DOS runs DOS binaries; the machine runs host programs, so a DOS binary is
// no program to it ("invalid format"). With a host program of the same name
// in its place, the machine's runs answer as DOS's did; finding the program
// is the same either way.
TEST_F(DosReference, DiffersOnPurpose_ChildProgramsAreHostProgramsNotDosBinaries) {
    REQUIRE_REFERENCE();
    fs::copy_file(PROGRAMS / "CHILD.COM", dos_c() / "CHILD.COM");
    copy_drive();
    const Lines ops = {"X C:\\CHILD.COM",    "X C:\\BIN\\..\\CHILD.COM", "X c:\\child.com ",
                       "X C:\\CHILD",        "X C:\\NOCHILD.COM",        "X C:\\NOPE\\CHILD.COM",
                       "X C:\\CHILDLONG.COM"};
    const Lines dos = run_in_dosbox(dos_c(), ops);

    Lines machine = MachineSide(machine_c()).run(ops);
    Lines expected = dos;
    for (std::string& line : expected) {
        if (line.ends_with("-> 7")) line.replace(line.size() - 1, 1, "error 11");
    }
    EXPECT_TRUE(same_lines(expected, machine));

    write(machine_c() / "CHILD.COM", "#!/bin/sh\nexit 7\n");
    fs::permissions(machine_c() / "CHILD.COM", fs::perms::owner_all);
    EXPECT_TRUE(same_lines(dos, MachineSide(machine_c()).run(ops)));
}

// DOS lets a program open a file another program holds open for update; the
// machine refuses it (a sharing violation, as SHARE would answer), so that
// two patchers never undo each other's records.
TEST_F(DosReference, DiffersOnPurpose_AFileLockedForUpdateIsRefused) {
    REQUIRE_REFERENCE();
    copy_drive();
    const Lines ops = {"O r+ C:\\_DAT\\APPMGR.DAT", "R 6", "C",
                       "O r C:\\_DAT\\APPMGR.DAT",  "R 6", "C"};
    auto held = [](const fs::path& drive) {
        const int fd = ::open((drive / "_DAT" / "APPMGR.DAT").c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
        return fd;
    };
    const int dos_lock = held(dos_c());
    const Lines dos = run_in_dosbox(dos_c(), ops);
    ::close(dos_lock);
    const int machine_lock = held(machine_c());
    MachineSide machine(machine_c());
    machine.machine().capture_stderr();
    const Lines on_machine = machine.run(ops);
    ::close(machine_lock);

    Lines expected = dos;
    ASSERT_EQ(expected.size(), ops.size());
    expected[0] = ops[0] + " -> error 32";
    expected[1] = ops[1] + " -> error 6";
    expected[2] = ops[2] + " -> error 6";
    EXPECT_TRUE(same_lines(expected, on_machine));
    // Reading is never refused.
    EXPECT_EQ(dos[4], ops[4] + " -> 6 \"APPMGR\"");
}

// DOS hands a write to its buffers; the machine waits for every write to
// reach the disk before it counts as done. What lands in the file is the
// same.
TEST_F(DosReference, DiffersOnPurpose_WritesAreSyncedToTheDisk) {
    REQUIRE_REFERENCE();
    copy_drive();
    const Lines ops = {
        "O r+ C:\\_DAT\\APPMGR.DAT", "S 4 0", "W one", "W two", "S 30 0", "W three", "C"};
    const Lines dos = run_in_dosbox(dos_c(), ops);
    MachineSide machine(machine_c());
    EXPECT_TRUE(same_lines(dos, machine.run(ops)));
    EXPECT_EQ(machine.machine().files().count(zm::FileOp::sync), 3u);
    EXPECT_EQ(zt::e2e::files_of(dos_c()), zt::e2e::files_of(machine_c()));
}

}  // namespace
