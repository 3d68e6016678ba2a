// The machine's DOS compared with DOSBox's. The same list of operations runs
// twice: in dosbox through INT 21h (DOSOPS.COM, see dosops.asm) on a
// temporary drive C:, and through the machine's platform calls on a copy of
// that drive. Both write one line per operation, the operation followed by
// " -> " and the answer, and the two lists must agree line by line, as must
// the two drives afterwards. Where the machine differs from DOS on purpose
// (the lock, writes synced to the disk, host programs as child programs,
// the devices it has) or DOSBox from DOS, the test is named for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
        FILE*& stream = streams_[slot_];  // the slot chosen last
        switch (op[0]) {
            case 'O': {
                const size_t space = rest.find(' ');
                const std::string mode = rest.substr(0, space);
                const std::string path = space == std::string::npos ? "" : rest.substr(space + 1);
                stream = plat_fopen(path.c_str(), mode.c_str());
                return stream ? "ok" : failed();
            }
            case 'R': {
                if (!stream) return invalid_handle;
                std::string buffer(std::stoul(rest), '\0');
                const size_t got = plat_fread(buffer.data(), 1, buffer.size(), stream);
                return std::to_string(got) + " \"" + escaped(buffer.substr(0, got)) + "\"";
            }
            case 'W':
                if (!stream) return invalid_handle;
                return std::to_string(plat_fwrite(rest.data(), 1, rest.size(), stream));
            case 'S': {
                if (!stream) return invalid_handle;
                const size_t space = rest.find(' ');
                const long offset = std::stol(rest.substr(0, space));
                const int how = std::stoi(rest.substr(space + 1));
                if (plat_fseek(stream, offset, how) != 0) return "seek failed";
                return std::to_string(plat_ftell(stream));
            }
            case 'C':
                if (!stream) return invalid_handle;
                plat_fclose(stream);
                stream = nullptr;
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
            case 'H':
                slot_ = std::stoul(rest) % streams_.size();
                return "ok";
        }
        return "unknown operation";
    }

    zm::Machine machine_;
    // As DOSOPS.COM's handle slots.
    std::array<FILE*, 32> streams_{};
    size_t slot_ = 0;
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
          // Spaces at either end of a name dropped, so ". " is . and " .." is ..
          "C:\\_DAT\\. \\APPMGR.DAT", "C:\\_DAT\\  .\\APPMGR.DAT", "C:\\_DAT\\.. \\CGA.COM",
          "C:\\_DAT\\ ..\\CGA.COM", "C:\\BIN\\ .. \\_DAT\\ . \\APPMGR.DAT", "C:\\ CGA.COM",
          "C:\\ _DAT\\APPMGR.DAT", "C:\\CGA. COM", "C: \\CGA.COM", "C:\\BIN\\ ",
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
    // Create-new (wx) first makes BIN\NEW.TXT and last finds it there.
    for (const std::string mode : {"wx", "r", "r+", "w", "w+", "a", "a+", "wx"}) {
        const bool writes = mode[0] != 'r' || mode[1] == '+';
        for (const std::string path :
             {"C:\\CGA.COM", "C:\\BIN\\NEW.TXT", "C:\\RO.TXT", "C:\\BIN", "C:\\NOPE\\NEW.TXT"}) {
            // DOSBox answers a create it cannot do (over a read-only file
            // or a folder) with "file not found" where DOS answers "access
            // denied", as the machine does (see test_dos.cpp): left out here.
            // Create-new over a read-only file is "file exists" on both.
            if (mode[0] == 'w' && path == "C:\\BIN") continue;
            if ((mode == "w" || mode == "w+") && path == "C:\\RO.TXT") continue;
            ops.push_back("O " + mode + " " + path);
            if (mode[0] != 'w' && mode[0] != 'a') ops.push_back("R 4");
            if (writes) ops.push_back("W <" + mode + ">");
            ops.push_back("C");
        }
    }
    compare(ops);
}

// DOS reads at most 79 characters after the drive: one more is "path not
// found", for an open, a create (which makes nothing) and a child program
// (which DOS's EXEC answers as "file not found"), spaces counted.
TEST_F(DosReference, PathsPastDosLengthAreNotFound) {
    REQUIRE_REFERENCE();
    // drive, then `after` characters ending in name: ".\" repeated before it,
    // from the root when that takes an odd count.
    auto padded = [](const std::string& drive, size_t after, const std::string& name) {
        const size_t pad = after - name.size();
        std::string path = drive + (pad % 2 ? "\\" : "");
        for (size_t i = 0; i < pad / 2; ++i) path += ".\\";
        return path + name;
    };
    Lines ops;
    for (const std::string drive : {"C:", ""}) {
        for (const size_t after : {78u, 79u, 80u, 81u}) {
            ops.push_back("O r " + padded(drive, after, "CGA.COM"));
            ops.push_back("R 8");
            ops.push_back("C");
        }
    }
    for (const size_t after : {79u, 80u}) {
        const std::string spaced = "C:\\CGA.COM" + std::string(after - 8, ' ');
        ops.push_back("O r " + spaced);
        ops.push_back("C");
        ops.push_back("O w " + padded("C:", after, "NEW" + std::to_string(after) + ".TXT"));
        ops.push_back("W made");
        ops.push_back("C");
        ops.push_back("X " + padded("C:", after, "NOPE.COM"));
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

// A program has 15 handles of its own (DOS's 20, less the 5 the standard
// devices hold). With all of them open, an open fails with error 4 before
// the file is looked for (a missing file, a file to be made new, the NUL
// device alike), though a path DOS cannot read still fails as such; a child
// program cannot be read either. Closing any file frees its handle.
TEST_F(DosReference, HandlesRunOutAsDosCountsThem) {
    REQUIRE_REFERENCE();
    fs::copy_file(PROGRAMS / "CHILD.COM", dos_c() / "CHILD.COM");
    copy_drive();
    write(machine_c() / "CHILD.COM", "#!/bin/sh\nexit 7\n");
    fs::permissions(machine_c() / "CHILD.COM", fs::perms::owner_all);
    Lines ops = {"X C:\\CHILD.COM"};
    for (int slot = 0; slot < 15; ++slot) {
        ops.push_back("H " + std::to_string(slot));
        ops.push_back(slot == 3   ? "O r NUL"
                      : slot == 7 ? "O w C:\\BIN\\MADE.TXT"
                                  : "O r C:\\CGA.COM");
    }
    const Lines full = {"H 15",
                        "O r C:\\CGA.COM",
                        "R 4",
                        "O r C:\\NOPE.TXT",
                        "O wx C:\\BIN\\NEW.TXT",
                        "O w C:\\BIN\\NEW.TXT",
                        "O r NUL",
                        "O r D:\\CGA.COM",
                        "O r C:\\" + std::string(80, 'Y'),
                        "X C:\\CHILD.COM",
                        "H 7",
                        "W made",
                        "C",
                        "H 15",
                        "O r C:\\CGA.COM",
                        "R 4",
                        "H 16",
                        "O r C:\\_DAT\\APPMGR.DAT",
                        "X C:\\CHILD.COM",
                        "H 3",
                        "C",
                        "X C:\\CHILD.COM",
                        "H 16",
                        "O r C:\\_DAT\\APPMGR.DAT",
                        "R 6"};
    ops.insert(ops.end(), full.begin(), full.end());
    const Lines dos = run_in_dosbox(dos_c(), ops);
    EXPECT_TRUE(same_lines(dos, MachineSide(machine_c()).run(ops)));
    zt::e2e::FileTree dos_files = zt::e2e::files_of(dos_c()),
                      machine_files = zt::e2e::files_of(machine_c());
    dos_files.erase("CHILD.COM");
    machine_files.erase("CHILD.COM");
    EXPECT_EQ(dos_files, machine_files);
    // What DOS answered, so that the rows above cannot agree by both failing.
    EXPECT_EQ(dos.front(), "X C:\\CHILD.COM -> 7");
    EXPECT_EQ(std::count(dos.begin(), dos.end(), "O r C:\\CGA.COM -> error 4"), 1);
    EXPECT_EQ(dos.back(), "R 6 -> 6 \"APPMGR\"");
}

// A device's name, with any extension and in any folder that exists, is the
// device and never a host file: NUL takes writes and drops them (a host
// file of that name is not touched), and create-new answers that a device
// exists. In a folder that does not exist it is "path not found"; a folder
// of a device's name there is none.
TEST_F(DosReference, DeviceNamesAreDevicesInEveryFolder) {
    REQUIRE_REFERENCE();
    write(dos_c() / "NUL.TXT", "a host file");
    compare({"O r+ NUL",
             "W dropped",
             "S 0 1",
             "S 0 2",
             "C",
             "O r+ C:\\NUL.TXT",
             "W abc",
             "C",
             "O w C:\\BIN\\nul",
             "W abc",
             "C",
             "O a C:\\_DAT\\NUL.",
             "W abc",
             "C",
             "O w NUL  .DAT",
             "C",
             "O wx NUL",
             "O wx C:\\BIN\\CON",
             "O wx AUX.TXT",
             "O wx C:\\_DAT\\LPT1.DAT",
             "O wx PRN",
             "O wx COM1",
             "O r C:\\NOPE\\NUL",
             "O w C:\\NOPE\\CON.TXT",
             "O r C:\\NUL\\CGA.COM",
             "O r C:\\CGA.COM\\NUL",
             "O r NULL",
             "O r C:\\NUL\\..\\CGA.COM",
             "R 3",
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

// DOS has all of these devices; the machine has NUL only and refuses the
// others (access denied), so that a program never writes to a console or a
// port that is not there, and makes no host file for them. DOSBox 0.74 has
// CON, AUX, PRN, COM1, COM2 and LPT1 and opens them; it lacks COM3, COM4,
// LPT2, LPT3 and CLOCK$ and makes them as files on the drive. Its NUL reads
// as zeros and answers a seek with the place asked for, where DOS's NUL
// ends every read at once: the machine's does, and stays at 0.
TEST_F(DosReference, DiffersOnPurpose_TheMachineHasOnlyTheNulDevice) {
    REQUIRE_REFERENCE();
    copy_drive();
    const zt::e2e::FileTree before = zt::e2e::files_of(machine_c());
    Lines ops, expected_dos, expected_machine;
    for (const char* device : {"CON", "AUX", "PRN.TXT", "COM1", "COM2", "LPT1", "COM3", "COM4",
                               "LPT2", "LPT3", "C:\\BIN\\CLOCK$"}) {
        const std::string open = std::string("O w ") + device;
        ops.insert(ops.end(), {open, "C"});
        expected_dos.insert(expected_dos.end(), {open + " -> ok", "C -> ok"});
        expected_machine.insert(expected_machine.end(), {open + " -> error 5", "C -> error 6"});
    }
    ops.insert(ops.end(), {"O r NUL", "R 4", "S 5 0", "C"});
    expected_dos.insert(expected_dos.end(), {"O r NUL -> ok", "R 4 -> 4 \"\\x00\\x00\\x00\\x00\"",
                                             "S 5 0 -> 5", "C -> ok"});
    expected_machine.insert(expected_machine.end(),
                            {"O r NUL -> ok", "R 4 -> 0 \"\"", "S 5 0 -> 0", "C -> ok"});
    EXPECT_TRUE(same_lines(expected_dos, run_in_dosbox(dos_c(), ops)));
    EXPECT_TRUE(same_lines(expected_machine, MachineSide(machine_c()).run(ops)));
    EXPECT_EQ(zt::e2e::files_of(machine_c()), before);
    EXPECT_TRUE(fs::exists(dos_c() / "COM3"));
}

// DOSBox drops every space in a path; DOS keeps a space inside a name as a
// part of it, and so does the machine. Spaces at either end of a name are
// dropped by all three.
TEST_F(DosReference, DiffersFromDosBox_SpacesInsideANameAreKept) {
    REQUIRE_REFERENCE();
    copy_drive();
    const Lines ops = {"O r C:\\CG A.COM", "R 8", "C", "O w C:\\BIN\\MADE IT.TXT", "C"};
    const Lines dos = run_in_dosbox(dos_c(), ops);
    Lines expected = dos;
    ASSERT_EQ(expected.size(), ops.size());
    EXPECT_EQ(dos[1], "R 8 -> 7 \"CGA.COM\"");
    expected[0] = ops[0] + " -> error 2";
    expected[1] = ops[1] + " -> error 6";
    expected[2] = ops[2] + " -> error 6";
    EXPECT_TRUE(same_lines(expected, MachineSide(machine_c()).run(ops)));
    EXPECT_TRUE(fs::exists(dos_c() / "BIN" / "MADEIT.TXT"));
    EXPECT_TRUE(fs::exists(machine_c() / "BIN" / "MADE IT.TXT"));
}

}  // namespace
