// Data files that are not regular files on drive C: are refused with a
// clear message, by the patch run and by --list, and nothing outside the
// drive is touched. Every failure of a run gets one line after the
// program's own that says in host terms what was found.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>
#include <utility>

#include "support/e2e_boxes.h"
#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using zt::e2e::ScratchDrive;

// The program's own message when its open fails, with the DOS path it was given. Expected error
// texts for exit code 3 contain it, while the texts for a refusal with exit code 70 do not, so an
// exact comparison tells the two kinds of failure apart.
const std::string OPEN_FAILED = "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\n";

// One thing put where the data file belongs, with the words both the run and --list must give for
// it. The same hint text serves both commands, so a change of wording in one of them shows up as a
// mismatch in the other.
struct BadFile {
    const char* what;
    // Called with the full path of the data file. Its folder has been made by then, but nothing
    // exists yet under the name itself, so a maker may create a link, a FIFO or a directory there
    // without removing anything first.
    std::function<void(const fs::path& data_file)> make;
    const char* found;  // the hint of the run and of --list, after the data file's path
    bool up_front;      // refused before the program starts (else the program cannot open it)
};

// Each case gets a drive of its own, on which a run and then --list are tried. Comparing the whole
// error stream, rather than a part of it, also proves that no second message follows the hint.
TEST(EndToEndBadFiles, NonRegularDataFilesAreRefused) {
    // The cases split by exit code. A directory or a FIFO, also one reached through a link on the
    // drive, is refused with 70 before the program starts. A link that leads off the drive or
    // nowhere lets the program's own open fail, which gives 3 and puts the program's message
    // before the hint.
    const BadFile cases[] = {
        {"a directory", [](const fs::path& f) { fs::create_directories(f); },
         " is a directory, not the data file", true},
        {"a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         " is a link that leads outside drive C:; copy the file it points to onto the drive "
         "instead",
         false},
        {"a dangling link", [](const fs::path& f) { fs::create_symlink("nowhere.dat", f); },
         " is a link that leads nowhere", false},
        {"a link out of the drive",
         [](const fs::path& f) { fs::create_symlink("/etc/hostname", f); },
         " is a link that leads outside drive C:; copy the file it points to onto the drive "
         "instead",
         false},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         " is a FIFO, not a regular file, so it cannot be the data file", true},
        {"a link in the drive to a FIFO",
         [](const fs::path& f) {
             // The FIFO lies beside the link in _DAT and the link's target is relative, so it
             // stays on the drive and its kind can be named. The expected hint still starts with
             // the data file's path, not the FIFO's, unlike the --file cases further down, which
             // name the file reached.
             ASSERT_EQ(mkfifo((f.parent_path() / "pipe").c_str(), 0600), 0);
             fs::create_symlink("pipe", f);
         },
         " is a FIFO, not a regular file, so it cannot be the data file", true},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        // The makers create only the last name, so the folder has to be there first. Without it
        // the hint would be the one for a drive that has no _DAT folder.
        fs::create_directories(drive.appmgr().parent_path());
        c.make(drive.appmgr());

        // With a backup due: none is made when the run is refused.
        const zt::e2e::FileTree before = zt::e2e::files_of(drive.root());
        // --yes leaves no box waiting for an answer, so a run that wrongly got past the refusal
        // would go on to its end and show up in the exit code, the output or the file tree.
        zt::ProcessResult run = zt::run_process(
            ZEBFIX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--yes"});
        // The code tells who refused: 70 is zebfix before the program starts, 3 is the program
        // after its open failed.
        EXPECT_EQ(run.exit_code, c.up_front ? 70 : 3);
        EXPECT_EQ(run.err, (c.up_front ? "" : OPEN_FAILED) + "zebfix: " + drive.appmgr().string() +
                               c.found + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(zt::e2e::files_of(drive.root()), before);

        // --list does not run the program, so its exit code is 70 in both kinds of case and the
        // program's own message is absent, even where the run above gave 3.
        zt::ProcessResult list =
            zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", drive.root().string()});
        EXPECT_EQ(list.exit_code, 70);
        EXPECT_EQ(list.err, "zebfix: " + drive.appmgr().string() + c.found + "\n");
        EXPECT_EQ(list.out, "");
    }
}

// Whether process pid sleeps in an open(2) (a writer waiting for a FIFO's
// reader), waiting up to two seconds for it to get there. Where /proc shows
// neither the system call nor the kernel function, it is given the time.
bool sleeps_in_open(int pid) {
    // The files read below belong to the process itself. That suits the caller, whose shell does
    // the redirection of its built-in echo in its own process, so the pid it passes is the one
    // that blocks.
    const std::string proc = "/proc/" + std::to_string(pid);
    // 200 tries with a pause of 10 ms each give the two seconds. Running out of them returns
    // false, which the caller treats as a failed set-up and not as a result about zebfix.
    for (int tries = 0; tries < 200; ++tries) {
        std::ifstream call(proc + "/syscall");
        long number = -1;
        // For a blocked process the first field is the number of the system call it is in. The
        // text for a running process, or a file that may not be read, fails to parse as a number
        // and leads to the second source below.
        if (call >> number) {
            // Only a match ends the wait. Another number means the shell is still on its way to
            // the redirection, so the loop looks again after the pause.
            if (number == SYS_openat) return true;
        } else {
            // The kernel function the process sleeps in is the second source, used when no call
            // number could be read.
            std::ifstream wchan(proc + "/wchan");
            std::string where;
            // An unreadable file or "0" says nothing about where the process is. Looking again
            // would not help, so the writer gets 200 ms to reach its open and is then taken to be
            // there. On such hosts true is an assumption, not an observation.
            if (!(wchan >> where) || where == "0") {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return true;
            }
            // Matched by parts of the name, since the kernel function that waits for the other end
            // of a FIFO is not called the same in all kernels.
            if (where.find("fifo") != std::string::npos ||
                where.find("partner") != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The opens in a strace log that name path and are no O_PATH look-up.
std::vector<std::string> real_opens(const fs::path& log, const fs::path& path) {
    // The matching lines are returned whole rather than counted, so that a failed IsEmpty check
    // prints the opens that should not have happened.
    std::vector<std::string> opens;
    for (const std::string& line : zt::e2e::lines_of(zt::e2e::read_file_text(log))) {
        // This keeps open, openat and openat2 alike, since each of these names contains "open".
        if (line.find("open") == std::string::npos) continue;
        // The path is matched together with the quotes strace prints round it. Otherwise a search
        // for a file in the scratch folder would also hit longer paths that merely begin with the
        // same text.
        if (line.find("\"" + path.string() + "\"") == std::string::npos) continue;
        // An O_PATH descriptor gives access to a file's status without opening the file itself, so
        // such a call neither wakes a FIFO's writer nor touches a device. It is the one kind of
        // open the test allows.
        if (line.find("O_PATH") == std::string::npos) opens.push_back(line);
    }
    return opens;
}

// A FIFO, device or socket given with --file is refused from its status
// before anything opens it, with its kind named: a writer waiting on the
// FIFO is never woken, and strace sees no open of any of them but an
// O_PATH look-up.
TEST(EndToEndBadFiles, SpecialFilesAreRefusedBeforeTheyAreOpened) {
    // A file that is no regular file, how to make it, and the kind the message must name. The path
    // given and the file reached differ for links, and the test needs both: the first goes on the
    // command line, the second is the one the message has to show.
    struct Case {
        const char* what;
        // Makes the file in dir; gives the path to pass and the file reached.
        std::function<std::pair<fs::path, fs::path>(const fs::path& dir)> make;
        const char* kind;
    };
    // EXPECT and not ASSERT, because a lambda that returns a value cannot use ASSERT, whose
    // failure is a plain return. If mkfifo failed, the test would go on and fail again on the
    // kind.
    const auto fifo = [](const fs::path& dir) {
        EXPECT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        return dir / "pipe";
    };
    // Binding a Unix socket to a path is what creates the socket file. The descriptor is closed
    // straight away, as only the file is wanted and no process has to listen on it.
    const auto socket_file = [](const fs::path& dir) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = (dir / "sock").string();
        // The structure was zeroed above and at most one byte less than the field is copied, so
        // the path keeps its terminating NUL. The field is small, about a hundred bytes on Linux,
        // so the scratch folder's path has to stay short for the name to fit whole.
        name.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // the socket file stays
        return dir / "sock";
    };
    // The target is stored as a bare file name, which the kernel resolves from the link's own
    // folder. Both files therefore have to lie in dir, as they do for the two helpers above.
    const auto linked = [](const fs::path& dir, const fs::path& target) {
        fs::create_symlink(target.filename(), dir / "data.lnk");
        return std::make_pair(dir / "data.lnk", target);
    };
    const Case cases[] = {
        {"a FIFO",
         [&](const fs::path& d) {
             const fs::path f = fifo(d);
             return std::make_pair(f, f);
         },
         "a FIFO"},
        {"a link to a FIFO", [&](const fs::path& d) { return linked(d, fifo(d)); }, "a FIFO"},
        {"/dev/null",
         [](const fs::path&) {
             return std::make_pair(fs::path("/dev/null"), fs::path("/dev/null"));
         },
         "a character device"},
        {"/dev/zero",
         [](const fs::path&) {
             return std::make_pair(fs::path("/dev/zero"), fs::path("/dev/zero"));
         },
         "a character device"},
        {"a socket",
         [&](const fs::path& d) {
             const fs::path f = socket_file(d);
             return std::make_pair(f, f);
         },
         "a socket"},
        {"a link to a socket", [&](const fs::path& d) { return linked(d, socket_file(d)); },
         "a socket"},
        // Standard input, a pipe here: no folder names it.
        {"/dev/stdin, a pipe",
         [](const fs::path&) {
             return std::make_pair(fs::path("/dev/stdin"), fs::path("/dev/stdin"));
         },
         "a FIFO"},
    };
    // strace where it is installed and may trace (ptrace can be barred).
    std::string strace = zt::find_program("strace");
    // The trial run on /bin/true finds out whether tracing works here. Clearing the name
    // afterwards lets a single test, strace.empty(), stand for both "not installed" and "may not
    // trace".
    if (!strace.empty() &&
        zt::run_process(strace, {"-qq", "-o", "/dev/null", "/bin/true"}).exit_code != 0)
        strace.clear();
    // Without strace the rest of the test still runs: the exit codes, the messages and the
    // sleeping writer are checked, and just the look at the single opens is left out. The line
    // printed keeps that visible in the log.
    if (strace.empty()) std::cout << "no strace that may trace: the opens are not traced\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive scratch;
        // The message names the file reached, so the expected path must be free of links itself.
        // If the temporary folder were reached through a link, the uncanonical spelling could
        // differ from the one printed.
        const fs::path dir = fs::canonical(scratch.root());
        const auto [given, reached] = c.make(dir);
        // A writer waiting for the FIFO's first reader.
        zt::ChildProcess writer;
        // The folder is compared first so that a writer is started only for a FIFO this test made.
        // Standard input may be a pipe too, but it lies outside dir and nothing should be written
        // to it.
        const bool is_fifo = reached.parent_path() == dir && fs::is_fifo(reached);
        if (is_fifo) {
            // Opening a FIFO for writing blocks until some process opens it for reading, so this
            // shell stays in its open as long as zebfix leaves the FIFO alone. "sh" becomes $0 and
            // the path $1, which keeps the path out of the command text and free of quoting
            // trouble.
            ASSERT_TRUE(
                writer.start("/bin/sh", {"-c", "echo woken > \"$1\"", "sh", reached.string()}, {}));
            // Waits until the writer really is blocked. Without this, a check made too early would
            // find it still running for the wrong reason and would prove nothing about zebfix.
            ASSERT_TRUE(sleeps_in_open(writer.pid()));
        }
        // A patch run, a dry run and a listing, since each of them takes --file and has to look at
        // it. One writer is kept through all three modes, so an open by any of them would wake it.
        const std::vector<std::vector<std::string>> modes = {
            {"--display", "none", "--yes"},
            {"--display", "none", "--dry-run", "--yes"},
            {"--list"}};
        for (const std::vector<std::string>& mode : modes) {
            SCOPED_TRACE(mode.back());
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"--file", given.string()});
            zt::ProcessOptions options;
            // A bound in case zebfix does open one of these files: reading from a device without
            // an end, or from a socket or pipe where nothing comes, could otherwise hang the whole
            // test program.
            options.timeout = std::chrono::seconds(10);
            const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args, options);
            EXPECT_EQ(run.exit_code, 70);
            EXPECT_EQ(run.out, "");
            // The same sentence is expected in all three modes, built from the file reached and
            // its kind. For a link to a FIFO it names dir/pipe and not dir/data.lnk.
            EXPECT_EQ(run.err, "zebfix: " + reached.string() + " is " + c.kind +
                                   ", not a regular file, so it cannot be the data file\n");
            // The checks above came from a run without strace, so they hold for zebfix alone. The
            // traced run below is a second one, made just for its log.
            if (strace.empty()) continue;
            const fs::path log = dir / "strace.log";
            // -f follows child processes, so an open made by one of them is seen as well. -qq
            // keeps strace's own remarks out, and the trace filter limits the log to calls that
            // can open or create a file.
            std::vector<std::string> traced = {
                "-f", "-qq",        "-e",      "trace=open,openat,openat2,creat",
                "-o", log.string(), ZEBFIX_EXE};
            traced.insert(traced.end(), args.begin(), args.end());
            zt::ProcessOptions under_strace = options;
#ifdef ZEBFIX_SANITIZED
            under_strace.env["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under ptrace
#endif
            // strace ends with the exit code of the program it traced, so 70 here shows that
            // zebfix took the same path under the tracer as it did without it.
            EXPECT_EQ(zt::run_process(strace, traced, under_strace).exit_code, 70);
            EXPECT_THAT(real_opens(log, given), ::testing::IsEmpty());
            EXPECT_THAT(real_opens(log, reached), ::testing::IsEmpty());
            // Guards the two checks before it. An empty log would satisfy them just as well, so
            // the path given must turn up at least once, which the permitted O_PATH look-up
            // provides.
            EXPECT_THAT(zt::e2e::read_file_text(log), HasSubstr(given.string()))
                << "strace saw none of zebfix's opens";
            // Each mode writes a log under the same name, so the old one is removed and cannot
            // answer for the next mode.
            fs::remove(log);
        }
        // A false result means the writer had not ended after another 100 ms: it still sleeps in
        // its open, so no mode opened the FIFO for reading. This check needs no strace and
        // therefore holds on hosts that cannot trace.
        if (is_fifo) {
            EXPECT_FALSE(writer.wait(std::chrono::milliseconds(100))) << "the writer was woken";
        }
    }
}

// One way a run can fail, with the complete error text. The two flags have defaults, but the exit
// code and the text follow them, so a case written as a plain list has to spell out both flags to
// reach the later members.
struct BrokenDrive {
    const char* what;
    std::function<void(const ScratchDrive& drive)> make;
    std::vector<std::string> args;  // after --display none; DRIVE is the drive's root
    bool in_drive = false;          // run with the drive as the current directory
    bool locked = false;            // another program holds the data file locked for update
    int exit_code;
    std::string err;  // DRIVE stands for the drive's root
};

// Where else to look, by what was given: --drive-c, nothing (the current
// directory) or --file.
const std::string LOOK =
    "check that --drive-c names the palmtop's drive (the folder that holds _DAT), or give a lone "
    "copy of the file with --file PATH";
const std::string LOOK_HERE =
    "give the palmtop's drive with --drive-c DIR, or a lone copy of the file with --file PATH";
const std::string LOOK_AGAIN =
    "check the path given with --file, or give the palmtop's drive with --drive-c DIR";

// What the host cannot follow: links that go round, a path or name too long.
const std::string LOOP =
    "Too many levels of symbolic links (a loop of links, or more than 40 links on the way)";
const std::string TOO_LONG =
    "(path too long: the host allows 4095 bytes in a path and 255 in one name)";
// Each round adds a slash and 200 letters, 201 bytes, until 4100 are reached: 20 rounds give 4020,
// the 21st gives 4221. The whole is thus longer than the 4095 bytes allowed while each name stays
// under 255, so the length of the path and not of a name is what fails.
std::string long_path() {
    std::string path;
    while (path.size() < 4100) path += "/" + std::string(200, 'p');
    return path;
}
const std::string LONG_PATH = long_path();

// Puts real values in place of the DRIVE and PID markers. The search resumes behind the text just
// inserted, so a replacement that contains the marker is not expanded again: with DRIVE standing
// for /tmp/DRIVE1, searching from the same spot would never end. The text searched for must not be
// empty.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Runs zebfix once per case and compares the error stream exactly, after the markers are filled
// in. The program's message, the hint and the closing statement about the data file are all part
// of that text, so their order is fixed here too.
TEST(EndToEndBadFiles, EveryFailureSaysWhatWasFound) {
    // A sound file of two records: a 4-byte header and two records of 115 bytes, 234 bytes in all.
    // The makers that use it capture it by reference, so it has to outlive the list of cases.
    const std::vector<uint8_t> two = zt::e2e::filer_and_memo().bytes();
    const std::vector<BrokenDrive> cases = {
        {"no _DAT folder",
         [](const ScratchDrive&) {},
         {"--yes", "--drive-c", "DRIVE"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: drive C: (DRIVE) has no _DAT folder; " + LOOK + "\n"},
        {"no _DAT folder in the current directory",
         [](const ScratchDrive&) {},
         {"--yes"},
         true,
         false,
         3,
         OPEN_FAILED + "zebfix: drive C: (DRIVE) has no _DAT folder; " + LOOK_HERE +
             " (no --drive-c was given, so the current directory was drive C:)\n"},
        {"the _DAT folder given as drive C:",
         [&](const ScratchDrive& d) { d.write_appmgr(two); },
         {"--yes", "--drive-c", "DRIVE/_DAT"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: drive C: (DRIVE/_DAT) has no _DAT folder, but holds APPMGR.DAT "
                       "itself: give that file with --file DRIVE/_DAT/APPMGR.DAT, or the folder "
                       "above it with --drive-c DRIVE\n"},
        {"the file alone in the current directory",
         [&](const ScratchDrive& d) { d.write_appmgr(two, "appmgr.dat"); },
         {"--yes"},
         true,
         false,
         3,
         OPEN_FAILED + "zebfix: drive C: (DRIVE) has no _DAT folder, but holds appmgr.dat itself: "
                       "give that file with --file DRIVE/appmgr.dat (no --drive-c was given, so "
                       "the current directory was drive C:)\n"},
        {"the data file given as drive C:",
         [&](const ScratchDrive& d) { d.write_appmgr(two); },
         {"--yes", "--drive-c", "DRIVE/_DAT/APPMGR.DAT"},
         false,
         false,
         70,
         "zebfix: cannot use 'DRIVE/_DAT/APPMGR.DAT' as drive C: it is not a directory; to patch "
         "that file alone, give --file DRIVE/_DAT/APPMGR.DAT\n"},
        {"no data file",
         [](const ScratchDrive& d) { fs::create_directories(d.root() / "_DAT"); },
         {"--yes", "--drive-c", "DRIVE"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: DRIVE/_DAT/APPMGR.DAT does not exist; " + LOOK + "\n"},
        {"in use by another program, so no backup",
         [&](const ScratchDrive& d) { d.write_appmgr(two); },
         {"--yes", "--drive-c", "DRIVE"},
         false,
         true,
         70,
         "zebfix: DRIVE/_DAT/APPMGR.DAT is in use: another program holds a lock on it (process "
         "PID), so this run did not start and made no backup; let it finish with the file, "
         "then run again\n"},
        {"in use by another program",
         [&](const ScratchDrive& d) { d.write_appmgr(two); },
         {"--yes", "--no-backup", "--drive-c", "DRIVE"},
         false,
         true,
         3,
         "zebfix: C:\\_DAT\\APPMGR.DAT is in use: another program holds a lock on it\n" +
             OPEN_FAILED +
             "zebfix: that file is DRIVE/_DAT/APPMGR.DAT; let the other program finish with "
             "it, then run again\nzebfix: DRIVE/_DAT/APPMGR.DAT was not changed\n"},
        {"_DAT a link that leads off the drive",
         [](const ScratchDrive& d) { fs::create_directory_symlink("/", d.root() / "_DAT"); },
         {"--yes", "--drive-c", "DRIVE"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: the _DAT folder DRIVE/_DAT is a link that leads outside drive C:; "
                       "copy the folder it points to onto the drive instead\n"},
        {"_DAT a link that leads nowhere",
         [](const ScratchDrive& d) { fs::create_directory_symlink("gone", d.root() / "_dat"); },
         {"--yes", "--drive-c", "DRIVE"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: the _DAT folder DRIVE/_dat is a link that leads nowhere\n"},
        {"_DAT a file",
         [](const ScratchDrive& d) { d.write_appmgr({1}, "_DAT"); },
         {"--yes", "--drive-c", "DRIVE"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: DRIVE/_DAT is not a folder, so drive C: has no _DAT folder\n"},
        {"--file a link to a missing file",
         [](const ScratchDrive& d) { fs::create_symlink("gone.dat", d.root() / "data.lnk"); },
         {"--yes", "--file", "DRIVE/data.lnk"},
         false,
         false,
         3,
         OPEN_FAILED +
             "zebfix: DRIVE/data.lnk is a link to DRIVE/gone.dat, which does not exist; " +
             LOOK_AGAIN + "\n"},
        {"--file in a folder that does not exist",
         [](const ScratchDrive&) {},
         {"--yes", "--file", "DRIVE/card/APPMGR.DAT"},
         false,
         false,
         3,
         OPEN_FAILED +
             "zebfix: the folder DRIVE/card does not exist, so DRIVE/card/APPMGR.DAT "
             "cannot be found; " +
             LOOK_AGAIN + "\n"},
        {"no file at --file",
         [](const ScratchDrive&) {},
         {"--yes", "--file", "DRIVE/copy.dat"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: the file named by --file, DRIVE/copy.dat, does not exist; " +
             LOOK_AGAIN + "\n"},
        // Paths the host cannot follow are said to be so.
        {"--file a link loop",
         [](const ScratchDrive& d) {
             // Each link names the other, so following either one never arrives at a file and the
             // kernel gives up. The path cannot be resolved at all, which is why this is exit code
             // 70 and not the 3 of a link to a missing file.
             fs::create_symlink("b.lnk", d.root() / "a.lnk");
             fs::create_symlink("a.lnk", d.root() / "b.lnk");
         },
         {"--yes", "--file", "DRIVE/a.lnk"},
         false,
         false,
         70,
         "zebfix: cannot open DRIVE/a.lnk: " + LOOP + "\n"},
        {"--file a name too long",
         [](const ScratchDrive&) {},
         {"--yes", "--file", "DRIVE/" + std::string(256, 'n')},
         false,
         false,
         70,
         "zebfix: cannot open DRIVE/" + std::string(256, 'n') + ": File name too long " + TOO_LONG +
             "\n"},
        {"--file a path too long",
         [](const ScratchDrive&) {},
         {"--yes", "--file", "DRIVE" + LONG_PATH},
         false,
         false,
         70,
         "zebfix: cannot open DRIVE" + LONG_PATH + ": File name too long " + TOO_LONG + "\n"},
        {"--drive-c a link loop",
         [](const ScratchDrive& d) {
             // The same loop made of directory links, this time in the path of the drive itself.
             // There is no drive to run on, so the run ends with 70 before the program's open is
             // tried.
             fs::create_directory_symlink("b", d.root() / "a");
             fs::create_directory_symlink("a", d.root() / "b");
         },
         {"--yes", "--drive-c", "DRIVE/a"},
         false,
         false,
         70,
         "zebfix: cannot use 'DRIVE/a' as drive C: " + LOOP + "\n"},
        {"--drive-c a path too long",
         [](const ScratchDrive&) {},
         {"--yes", "--drive-c", "DRIVE" + LONG_PATH},
         false,
         false,
         70,
         "zebfix: cannot use 'DRIVE" + LONG_PATH + "' as drive C: File name too long " + TOO_LONG +
             "\n"},
        {"_DAT a link loop",
         [](const ScratchDrive& d) {
             // Here the drive itself is sound and the loop lies below it, in the _DAT name. The
             // program can start and its open fails, hence exit code 3 and a hint that names the
             // folder instead of the system's error text.
             fs::create_directory_symlink("_X", d.root() / "_DAT");
             fs::create_directory_symlink("_DAT", d.root() / "_X");
         },
         {"--yes", "--drive-c", "DRIVE"},
         false,
         false,
         3,
         OPEN_FAILED +
             "zebfix: the _DAT folder DRIVE/_DAT is a link loop: its links lead round to one "
             "another\n"},
        {"the data file a link loop",
         [](const ScratchDrive& d) {
             // _DAT is a real folder in this case and the loop begins at the data file, so the
             // hint has to name the file and must not blame the folder.
             fs::create_directories(d.root() / "_DAT");
             fs::create_symlink("a", d.root() / "_DAT" / "APPMGR.DAT");
             fs::create_symlink("APPMGR.DAT", d.root() / "_DAT" / "a");
         },
         {"--yes", "--drive-c", "DRIVE"},
         false,
         false,
         3,
         OPEN_FAILED + "zebfix: DRIVE/_DAT/APPMGR.DAT is a link loop: its links lead round to one "
                       "another\n"},
        // What is no regular file is refused before the program starts.
        {"a directory at --file",
         [](const ScratchDrive&) {},
         {"--yes", "--file", "DRIVE"},
         false,
         false,
         70,
         "zebfix: DRIVE is a directory, not the data file; for a copy of the whole drive C:, give "
         "--drive-c DRIVE\n"},
        {"the _DAT folder at --file",
         [](const ScratchDrive& d) { fs::create_directories(d.root() / "_DAT"); },
         {"--yes", "--file", "DRIVE/_DAT"},
         false,
         false,
         70,
         "zebfix: DRIVE/_DAT is a directory, not the data file; give the drive that holds it "
         "with --drive-c DRIVE, or the file itself with --file DRIVE/_DAT/APPMGR.DAT\n"},
        {"--drive-c a folder that does not exist",
         [](const ScratchDrive&) {},
         {"--yes", "--drive-c", "DRIVE/card"},
         false,
         false,
         70,
         "zebfix: cannot use 'DRIVE/card' as drive C: it does not exist\n"},
        {"a FIFO at --file",
         [](const ScratchDrive& d) { ASSERT_EQ(mkfifo((d.root() / "pipe").c_str(), 0600), 0); },
         {"--yes", "--file", "DRIVE/pipe"},
         false,
         false,
         70,
         "zebfix: DRIVE/pipe is a FIFO, not a regular file, so it cannot be the data file\n"},
        {"a link to a FIFO at --file",
         [](const ScratchDrive& d) {
             // ASSERT in this lambda leaves only the lambda, not the test. The link would then be
             // missing and the exact comparison of the message would report the case.
             ASSERT_EQ(mkfifo((d.root() / "pipe").c_str(), 0600), 0);
             fs::create_symlink("pipe", d.root() / "data.lnk");
         },
         {"--yes", "--file", "DRIVE/data.lnk"},
         false,
         false,
         70,
         "zebfix: DRIVE/pipe is a FIFO, not a regular file, so it cannot be the data file\n"},
        {"a device at --file",
         [](const ScratchDrive&) {},
         {"--yes", "--file", "/dev/null"},
         false,
         false,
         70,
         "zebfix: /dev/null is a character device, not a regular file, so it cannot be the data "
         "file\n"},
        // The program's own rules for files that are refused without --force.
        {"shorter than its header",
         [](const ScratchDrive& d) {
             // Three bytes cannot hold the 4-byte header, so not even a record count can be read.
             // --force is given to get past zebfix's own check on the file's shape and reach the
             // program's read error, which is exit code 4.
             d.write_appmgr({1, 2, 3});
         },
         {"--yes", "--force", "--drive-c", "DRIVE"},
         false,
         false,
         4,
         "Fatal error: Read error\nzebfix: DRIVE/_DAT/APPMGR.DAT has 3 bytes, fewer than its "
         "4-byte header: it is no whole APPMGR.DAT; copy it off the palmtop again\n"
         "zebfix: DRIVE/_DAT/APPMGR.DAT was not changed; no backup was kept, since nothing was "
         "written to it\n"},
        {"shorter than its record count",
         [&](const ScratchDrive& d) {
             // Cutting 100 bytes off 234 leaves 134. After the header 130 bytes remain, which is
             // one whole record of 115 and a rest of 15, while the count still says 2. That is the
             // "only 1 whole one" of the message.
             std::vector<uint8_t> cut(two.begin(), two.end() - 100);
             d.write_appmgr(cut, "copy.dat");
         },
         {"--yes", "--force", "--file", "DRIVE/copy.dat"},
         false,
         false,
         4,
         "Fatal error: Read error\nzebfix: DRIVE/copy.dat counts 2 records, but its 134 bytes "
         "hold only 1 whole one: it was cut short; copy it off the palmtop again\n"},
        {"no keys and no display",
         [&](const ScratchDrive& d) { d.write_appmgr(two); },
         {"--drive-c", "DRIVE", "--no-backup"},
         false,
         false,
         65,
         "zebfix: the program waits for a key, but it was given no keys\n"
         "zebfix: there are no keys to answer the boxes: give them with --keys, or use --yes to "
         "take every box's first button, or --display window, --display text or --display "
         "braille to answer on screen\n"
         "zebfix: DRIVE/_DAT/APPMGR.DAT was not changed\n"},
        {"the keys used up",
         [&](const ScratchDrive& d) { d.write_appmgr(two); },
         {"--drive-c", "DRIVE", "--no-backup", "--keys", "Enter"},
         false,
         false,
         65,
         "zebfix: the program waits for a key, but the key script has run out\n"
         "zebfix: the one key given was used up before the program ended: add more with --keys, "
         "or use --yes to take every box's first button, or --display window, --display text or "
         "--display braille to answer on screen\n"
         "zebfix: DRIVE/_DAT/APPMGR.DAT was not changed\n"},
    };
    for (const BrokenDrive& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so every case starts on an empty drive and nothing made by an
        // earlier one, such as a loop of links or a FIFO, can influence the next.
        ScratchDrive drive;
        c.make(drive);
        const std::string root = drive.root().string();
        // Taken after the maker has run, so the comparison below covers just what zebfix itself
        // did to the drive.
        const zt::e2e::FileTree before = zt::e2e::files_of(drive.root());
        std::vector<std::string> args = {"--display", "none"};
        // The marker is replaced wherever it stands in an argument, which lets DRIVE/_DAT or DRIVE
        // followed by the long path be written in the table. The match is by case, so the option
        // name --drive-c is left as it is.
        for (const std::string& arg : c.args) args.push_back(replace_all(arg, "DRIVE", root));
        zt::ProcessOptions options;
        if (c.in_drive) options.cwd = root;
        // The test process plays the other program. The descriptor is closed on exec, so the
        // zebfix started below does not inherit it and the lock stays with this process alone,
        // whose number the message has to show.
        const int holder = c.locked ? ::open(drive.appmgr().c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (c.locked) {
            // An exclusive flock is tied to this open of the file, so a separate open by zebfix
            // meets it as a foreign lock. It works on a descriptor opened for reading only, which
            // means the test itself cannot alter the file.
            ASSERT_EQ(flock(holder, LOCK_EX), 0);
        }
        zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args, options);
        EXPECT_EQ(run.exit_code, c.exit_code);
        // Closing the last descriptor of that open gives the lock back. It happens after the run
        // has ended, because a lock released earlier would let the run succeed.
        if (holder >= 0) ::close(holder);
        // The lock's holder is this test's own process.
        EXPECT_EQ(run.err,
                  replace_all(replace_all(c.err, "DRIVE", root), "PID", std::to_string(getpid())));
        // The other codes in the table are 4 and 65, where the run got further than its open. For
        // them the table fixes the error stream alone, and says in that text that the file was not
        // changed.
        if (c.exit_code == 3 || c.exit_code == 70) {  // the records were never reached
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(zt::e2e::files_of(drive.root()), before);
        }
    }
}

// With no data file to open the program could only fail once its welcome
// box was answered: that is said at once, before any box, with the same
// words; --force runs the program all the same.
TEST(EndToEndBadFiles, AMissingDataFileIsSaidBeforeTheWelcomeBox) {
    // The boxes are the real evidence here: the exit code 3 appears with and without --force, and
    // only the trace shows whether the welcome box came up before the failure was reported.
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        int exit_code;
        std::vector<std::string> boxes;
    };
    // With --force but no answers the program stops at its welcome box for want of a key, which is
    // 65. With --yes added the box is answered, the program goes on to its open and ends with 3,
    // the code the early report gives without --force.
    const Case cases[] = {
        {"a run", {}, 3, {}},
        {"a dry run", {"--dry-run"}, 3, {}},
        {"with --force", {"--force"}, 65, {"welcome"}},
        {"with --force, answered", {"--force", "--yes"}, 3, {"welcome"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        // An empty _DAT folder makes the file the one thing missing. Without the folder the hint
        // would be about _DAT instead.
        fs::create_directories(drive.root() / "_DAT");
        const zt::e2e::ZebfixRun run = zt::e2e::run_zebfix(drive, "", c.extra);
        EXPECT_EQ(run.process.exit_code, c.exit_code);
        EXPECT_EQ(zt::e2e::boxes_shown(run.trace), c.boxes);
        // The two runs that end with 3 and show no box must give the very text of the run that did
        // answer its box. The run that ends with 65 has a different complaint, so its error text
        // is left out.
        if (c.exit_code == 3) {
            EXPECT_EQ(run.process.err, OPEN_FAILED + "zebfix: " + drive.appmgr().string() +
                                           " does not exist; " + LOOK + "\n");
        }
        EXPECT_EQ(run.process.out, "");
        // The tree lists a folder as a name with a slash at its end and no bytes. Finding nothing
        // but _DAT proves that no data file and no backup were created on the way.
        EXPECT_EQ(zt::e2e::files_of(drive.root()), (zt::e2e::FileTree{{"_DAT/", {}}}));
    }
}

// --list meets a drive C: that is the _DAT folder or the data file itself
// with the words a run gives.
TEST(EndToEndBadFiles, ListGivesTheHintsOfARun) {
    // One sound drive serves both blocks, as none of the commands may change it. The last check of
    // the test confirms that.
    ScratchDrive drive;
    drive.write_appmgr(zt::e2e::filer_and_memo().bytes());
    const std::string root = drive.root().string();
    const std::string dat = root + "/_DAT";
    const std::string file = dat + "/APPMGR.DAT";
    {
        SCOPED_TRACE("the _DAT folder");
        // Built once and used for both commands. The run puts the program's own message in front
        // of it, the listing gives the hint alone, and the exit codes differ accordingly.
        const std::string hint = "zebfix: drive C: (" + dat +
                                 ") has no _DAT folder, but holds "
                                 "APPMGR.DAT itself: give that file with --file " +
                                 file + ", or the folder above it with --drive-c " + root + "\n";
        const zt::ProcessResult run =
            zt::run_process(ZEBFIX_EXE, {"--display", "none", "--yes", "--drive-c", dat});
        EXPECT_EQ(run.err, OPEN_FAILED + hint);
        const zt::ProcessResult list = zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", dat});
        EXPECT_EQ(list.exit_code, 70);
        EXPECT_EQ(list.err, hint);
    }
    {
        SCOPED_TRACE("the data file");
        // This hint ends in "to list that file alone", where a patch run given the same path says
        // "to patch that file alone". The advice follows the command, so the two texts must not be
        // merged into one.
        const std::string hint = "zebfix: cannot use '" + file +
                                 "' as drive C: it is not a directory; to list that file "
                                 "alone, give --file " +
                                 file + "\n";
        const zt::ProcessResult list = zt::run_process(ZEBFIX_EXE, {"--list", "--drive-c", file});
        EXPECT_EQ(list.exit_code, 70);
        EXPECT_EQ(list.err, hint);
        // A bare path without an option is a usage error, code 64, and not a file that could not
        // be used. The message still has to guess at what was meant and offer --file with the path
        // as it was typed.
        const zt::ProcessResult bare = zt::run_process(ZEBFIX_EXE, {"--list", file});
        EXPECT_EQ(bare.exit_code, 64);
        EXPECT_THAT(bare.err, HasSubstr("; did you mean --file " + file + "?\n"));
    }
    EXPECT_EQ(drive.read(), zt::e2e::filer_and_memo().bytes());
}

// A 24-bit BMP picture of `size` bytes: its header (whose size field is also
// what a record count would be read from), then a gradient.
std::vector<uint8_t> bitmap(uint32_t size) {
    // The bytes from offset 2 are the picture's size, but a reader of the data file takes the two
    // bytes there as its record count. With a size of 65636, 10064h, they are 64h and 00h, so the
    // count is 100.
    std::vector<uint8_t> bytes = {'B', 'M'};
    // Appends the low bytes of value, lowest first, which is the order a BMP header uses. put(54,
    // 4) gives 36h 00h 00h 00h.
    const auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(size, 4);
    put(0, 4);
    put(54, 4);   // where the pixels start
    put(40, 4);   // the info header's size
    put(181, 4);  // width
    put(120, 4);  // height
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(size - 54, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);  // colours used
    put(0, 4);  // colours that matter
    // The header above is 54 bytes long, so the byte at offset n is (n - 54) * 7, cut to 8 bits.
    // Changing the step or the header moves the first control byte that the check meets, and with
    // it the message the test expects. A size below 54 would add nothing here.
    for (uint32_t i = 0; bytes.size() < size; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    return bytes;
}

// A file's bytes and the verdict on them. The two texts exclude each other in the table: a case
// has a shortfall, which makes it refused, or an after text, which the listing ends with when the
// file is accepted.
struct ShapeCase {
    const char* what;
    std::vector<uint8_t> bytes;
    // What the refusal says after "it ", or nullptr for a file that is run on.
    const char* shortfall;
    // For a file that counts more records than it holds, or lacks its header, this is 4, the
    // program's read error. Files that merely hold text where names should be can still be read
    // record by record, so they end with 0.
    int forced;  // the exit code with --force --yes
    // What --list says follows the records, for a file that is run on.
    const char* after = nullptr;
};

// A run on a file that cannot be the palmtop's is refused before the machine
// starts, whichever way the file is given; --list says the same after the
// records, and --force runs the program as the palmtop would.
TEST(EndToEndBadFiles, FilesThatCannotBeThePalmtopsAreRefused) {
    // The third and fourth bytes are "ar", 61h and 72h, which read low byte first give 7261h, or
    // 29281 records. The 5100 bytes hold (5100 - 4) / 115 = 44 whole ones, the two numbers in the
    // expected message.
    std::string diary;
    while (diary.size() < 5100) diary += "Dear diary, today I saw the sea. ";
    diary.resize(5100);
    const std::vector<uint8_t> two = zt::e2e::filer_and_memo().bytes();
    zt::e2e::DataFile forty;
    // Every seventh application, from App0 to App35, is made uncloseable, so a run on this file
    // has six records to patch among the 40 and is not an idle one.
    for (int i = 0; i < 40; ++i) forty.app("App" + std::to_string(i), i % 7 == 0 ? 0x10 : 0);
    const std::vector<uint8_t> forty_bytes = forty.bytes();
    // Forty records and the header take 4 + 40 * 115 = 4604 bytes. The trailer fills the file up
    // to 8774, so 4170 bytes follow the records, and such a surplus must not count against a file.
    const std::vector<uint8_t> real =
        forty.trailer(std::vector<uint8_t>(8774 - forty_bytes.size(), 0xE5)).bytes();
    ASSERT_EQ(real.size(), 8774u);
    // Past the size check: a tab-separated table, long enough for the 2,313
    // records its first bytes count, and a picture whose size field makes
    // its count 100.
    std::string table = "No\t\tName\tPhone\n";
    // The header's count comes from the two tabs, 0909h or 2313, and needs 4 + 2313 * 115 = 265999
    // bytes, so 270000 are enough to pass the size check. Record 0 starts at "Name" and its name
    // field 10 bytes later, at the line feed after "Phone". Hence 0Ah is reported, not the tab.
    for (int row = 1; table.size() < 270000; ++row)
        table += std::to_string(row) + "\t\tAnne Example\t555-" +
                 std::to_string(1000 + row % 9000) + "\n";
    // Record 0 passes: its name field starts at offset 14 with 28h, followed by a NUL. That of
    // record 1 starts at 4 + 115 + 10 = 129, where the gradient holds (129 - 54) * 7 = 525, which
    // is 13 in 8 bits: the 0Dh of the message, at index 1.
    const std::vector<uint8_t> picture = bitmap(65636);
    zt::e2e::DataFile code_page;
    // Letters from 80h up are legal in a name, so they must not be taken for control bytes. The
    // second name is given with its length, since its NUL would otherwise end it: the 07h and 1Bh
    // behind that NUL have to reach the file to show that the check stops there.
    code_page.app("Caf\x82 \xC9t\xE9 \xFF", 0x10).app(std::string("Ok\0\x07\x1b", 5), 0x10);
    const std::vector<ShapeCase> cases = {
        {"a text file", std::vector<uint8_t>(diary.begin(), diary.end()),
         "counts 29281 records, but its 5,100 bytes hold only 44 whole ones", 4},
        {"a text file long enough for its count", std::vector<uint8_t>(table.begin(), table.end()),
         "holds no application record at index 0: its name holds the control byte 0Ah before its "
         "terminating NUL",
         0},
        {"a picture long enough for its count", picture,
         "holds no application record at index 1: its name holds the control byte 0Dh before its "
         "terminating NUL",
         0},
        {"a name without its terminating NUL",
         zt::e2e::filer_and_memo().app(zt::e2e::App{"Long", 0x10, false}).bytes(),
         "holds no application record at index 2: its 105-byte name field has no terminating NUL",
         0},
        {"a control byte in a name", zt::e2e::DataFile().app("Tab\there", 0x10).bytes(),
         "holds no application record at index 0: its name holds the control byte 09h before its "
         "terminating NUL",
         0},
        {"DEL in a name", zt::e2e::filer_and_memo().app("Rub\x7fout", 0).bytes(),
         "holds no application record at index 2: its name holds the control byte 7Fh before its "
         "terminating NUL",
         0},
        {"code page letters in a name, control bytes after its NUL", code_page.trailer({0}).bytes(),
         nullptr, 0, "1 byte follows the records"},
        {"a copy cut short by 1 byte", std::vector<uint8_t>(two.begin(), two.end() - 1),
         "counts 2 records, but its 233 bytes hold only 1 whole one", 4},
        {"a copy cut short by 114 bytes", std::vector<uint8_t>(two.begin(), two.end() - 114),
         "counts 2 records, but its 120 bytes hold only 1 whole one", 4},
        {"a copy cut short by 116 bytes", std::vector<uint8_t>(two.begin(), two.end() - 116),
         "counts 2 records, but its 118 bytes hold no whole one", 4},
        {"shorter than its header", {3, 2, 1}, "has 3 bytes, fewer than its 4-byte header", 4},
        {"empty", {}, "has 0 bytes, fewer than its 4-byte header", 4},
        {"count 0", zt::e2e::filer_and_memo().record_count(0).bytes(), nullptr, 0,
         "230 bytes follow the records"},
        {"count 0 and no records", zt::e2e::DataFile().bytes(), nullptr, 0,
         "0 bytes follow the records"},
        {"count -1", zt::e2e::filer_and_memo().record_count(-1).bytes(), nullptr, 0,
         "230 bytes follow the records"},
        {"a real file's 8,774 bytes, data after the records", real, nullptr, 0,
         "4,170 bytes follow the records"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(c.bytes);
        const std::string root = drive.root().string();
        const std::string file = drive.appmgr().string();
        // The common start of two different texts. A refusal goes on with advice on how to
        // proceed, while with --force the same finding is just a note. Both stay empty for a file
        // without a shortfall.
        const std::string verdict =
            c.shortfall ? "zebfix: " + file +
                              " does not look like an application manager file: it " + c.shortfall
                        : std::string();
        const std::string refusal =
            c.shortfall ? verdict +
                              "; copy it off the palmtop again, or give --force to run the "
                              "program on it as it is\n"
                        : std::string();
        // --force given: it is not asked for again.
        const std::string forced_note =
            c.shortfall ? verdict + "; --force was given, so a run patches it as it is\n"
                        : std::string();
        const zt::e2e::FileTree before = zt::e2e::files_of(drive.root());
        // Kept apart from the drive under test, so that a trace file does not count as a change
        // when the drive's tree is compared.
        ScratchDrive outside;  // the trace shows whether the machine started
        const std::string trace = (outside.root() / "trace.txt").string();
        // The options after --yes are compared by position below, where the second one decides
        // whether a run may write. Keep --dry-run in that place when changing the list.
        const std::vector<std::vector<std::string>> runs = {
            {"--yes", "--drive-c", root},
            {"--yes", "--file", file},
            {"--yes", "--dry-run", "--drive-c", root},
            {"--yes", "--no-backup", "--quiet", "--file", file},
        };
        for (const std::vector<std::string>& given : runs) {
            SCOPED_TRACE(::testing::PrintToString(given));
            std::vector<std::string> args = {"--display", "none", "--trace", trace};
            args.insert(args.end(), given.begin(), given.end());
            const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args);
            if (c.shortfall) {
                EXPECT_EQ(run.exit_code, 70);
                EXPECT_EQ(run.err, refusal);
                EXPECT_EQ(run.out, "");
                // The trace is written by a machine that runs, so its absence shows that the
                // refusal came first. It is removed after each run, since a trace left by an
                // earlier one would make this check fail.
                EXPECT_FALSE(fs::exists(trace)) << "the machine started";
            } else {
                EXPECT_EQ(run.exit_code, 0);
                EXPECT_THAT(run.err, ::testing::Not(HasSubstr("does not look like")));
            }
            fs::remove(trace);
            // A refused run and a dry run must leave the tree alone. The other runs on an
            // acceptable file may patch it and make a backup, so they are not compared.
            if (c.shortfall || given[1] == "--dry-run") {
                EXPECT_EQ(zt::e2e::files_of(drive.root()), before);
            }
            // Puts the drive back as it was for the next run: first the original bytes, as a run
            // may have patched them, then the loop removes whatever else appeared, such as a
            // backup. The listings further down rely on this as well.
            drive.write_appmgr(c.bytes);
            for (const auto& [name, bytes] : zt::e2e::files_of(drive.root()))
                if (name != "_DAT/" && name != "_DAT/APPMGR.DAT") fs::remove(drive.root() / name);
        }

        // --list, of the drive and of the file alone: the records it holds,
        // then the same verdict; with --force the verdict is only a note.
        for (const std::vector<std::string>& given :
             {std::vector<std::string>{"--list", "--drive-c", root},
              std::vector<std::string>{"--list", "--file", file},
              std::vector<std::string>{"--list", "--force", "--file", file}}) {
            SCOPED_TRACE(::testing::PrintToString(given));
            const zt::ProcessResult list = zt::run_process(ZEBFIX_EXE, given);
            // Just the third listing has --force in second place. It turns the verdict from an
            // error with code 70 into a note with code 0.
            const bool forced = given[1] == "--force";
            EXPECT_EQ(list.exit_code, c.shortfall && !forced ? 70 : 0);
            EXPECT_EQ(list.err, forced ? forced_note : refusal);
            // With a whole header there is a count to print, so the listing shows what it can even
            // for a file it refuses. Files of 3 and 0 bytes have none, and their output stays
            // empty.
            if (c.bytes.size() >= 4) {
                EXPECT_THAT(list.out, ::testing::StartsWith("C:\\_DAT\\APPMGR.DAT (" + file +
                                                            "): record_count "));
            } else {
                EXPECT_EQ(list.out, "");
            }
            if (c.after) {
                EXPECT_THAT(list.out, ::testing::EndsWith(std::string("\n") + c.after + "\n"));
            }
        }
        EXPECT_EQ(zt::e2e::files_of(drive.root()), before);

        // --force: the program's own rules (a count larger than the records
        // present is a read error once the whole ones are done).
        const zt::ProcessResult forced =
            zt::run_process(ZEBFIX_EXE, {"--display", "none", "--yes", "--force", "--no-backup",
                                         "--quiet", "--trace", trace, "--drive-c", root});
        EXPECT_EQ(forced.exit_code, c.forced);
        // The opposite of the check made for the refusals: with --force the machine has to start
        // even for an empty file, and it is the program that decides how the run ends.
        EXPECT_TRUE(fs::exists(trace)) << "the machine never started";
        EXPECT_THAT(forced.err, ::testing::Not(HasSubstr("does not look like")));
    }
}

}  // namespace

namespace {

// A working directory removed under zebfix leaves relative paths with no
// absolute spelling; every such run must still end in a plain failure line,
// never an abort.
TEST(EndToEndBadFiles, RemovedWorkingDirectoryIsAPlainFailure) {
    ScratchDrive drive;
    drive.write_appmgr(zt::e2e::filer_and_memo().bytes());
    const std::string gone = (drive.root() / "gone").string();
    const std::string root = drive.root().string();
    // Each set depends on the working directory in another way: as drive C: by default, for a
    // relative trace file, for a relative screenshot folder, and for the listing. With --drive-c
    // given, the drive is sound and only the relative path is in trouble.
    const std::vector<std::vector<std::string>> runs = {
        {"--yes", "--display", "none"},
        {"--yes", "--display", "none", "--drive-c", root, "--trace", "t.txt"},
        {"--yes", "--display", "none", "--drive-c", root, "--screenshots", "shots"},
        {"--list"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // Made anew each time, because the shell command below removes it.
        fs::create_directory(gone);
        // The shell enters the folder, removes it while standing in it, drops that argument and
        // then becomes zebfix through exec, so the exit code seen is zebfix's own. The steps are
        // joined by &&, so zebfix does not start from a folder that still exists.
        std::string command = "cd \"$1\" && rmdir \"$1\" && shift && exec \"$@\"";
        std::vector<std::string> shell_args = {"-c", command, "sh", gone, ZEBFIX_EXE};
        shell_args.insert(shell_args.end(), args.begin(), args.end());
        zt::ProcessResult run = zt::run_process("/bin/sh", shell_args);
        EXPECT_GT(run.exit_code, 0);
        EXPECT_LT(run.exit_code, 128);
        EXPECT_THAT(run.err, HasSubstr("zebfix: "));
        // "terminate" is how the C++ runtime begins its message when an exception is not caught.
        // Its absence, with a code below 128, tells a reported failure from an abort.
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("terminate")));
        EXPECT_EQ(drive.read(), zt::e2e::filer_and_memo().bytes());
    }
}

// A write that fails part way (here the process's file size limit, which a
// record past its first 512 bytes exceeds; zebfix itself keeps SIGXFSZ from
// ending it): the record before it stays patched, the summary lists it and
// the hint says so, naming the limit.
TEST(EndToEndBadFiles, AFailedWriteSaysWhatWasWritten) {
    zt::e2e::DataFile file;
    // Records 1 and 10 are uncloseable, one on each side of the limit. Record 1 lies at bytes 119
    // to 233 and fits under 512, record 10 starts at 4 + 10 * 115 = 1154 and does not. The file's
    // full size, 4 + 12 * 115, is the 1384 in the message.
    for (int i = 0; i < 12; ++i) file.app("App" + std::to_string(i), i == 1 || i == 10 ? 0x10 : 0);
    ScratchDrive drive;
    drive.write_appmgr(file.bytes());
    // The shell sets the limit, which counts in blocks of 512 bytes, and exec passes it on to
    // zebfix. The path after the command text becomes $0 and the rest "$@", so the arguments need
    // no quoting of their own.
    const zt::ProcessResult run = zt::run_process(
        "/bin/sh", {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", ZEBFIX_EXE, "--display", "none",
                    "--yes", "--no-backup", "--drive-c", drive.root().string()});
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_EQ(run.out, "Data file: " + drive.appmgr().string() +
                           "\n"
                           "Index  Name   Before       Now\n"
                           "    1  App1   uncloseable  made closeable\n"
                           "   10  App10  uncloseable  left uncloseable\n"
                           "2 records uncloseable: 1 made closeable, 1 left uncloseable.\n"
                           "The run ended early (exit code 5): the records it had not reached "
                           "were not examined.\n"
                           "No backup was made (--no-backup).\n");
    // The limit, not the disk, is the cause: free space is not mentioned.
    EXPECT_EQ(run.err, "Fatal error: Write error\nzebfix: writing " + drive.appmgr().string() +
                           " failed: the file-size limit (ulimit -f) of 512 bytes is below its "
                           "1384 bytes; the records listed as made closeable were written; raise "
                           "the limit (ulimit -f unlimited), then run again\n");
    // Record 1 is patched and the other bytes are as before. This also shows that the failed write
    // left no part of record 10 behind.
    EXPECT_EQ(zt::e2e::files_of(drive.root()),
              (zt::e2e::FileTree{{"_DAT/", {}}, {"_DAT/APPMGR.DAT", file.patched({1})}}));
}

// A write whose sync to the disk fails (here the second record's): the file
// may show the record changed, but the disk may not hold it, so the summary
// does not count it as made closeable, and the hint says so and names the
// backup, never free space.
TEST(EndToEndBadFiles, AFailedSyncIsNotCountedAsWritten) {
    // Three of the four records have the 10h bit set and are uncloseable. Memo has not, so it is
    // not written, and the second sync is therefore that of Phone at index 2 and not of index 1.
    const zt::e2e::DataFile file = zt::e2e::DataFile()
                                       .app("Filer", 0x0019)
                                       .app("Memo", 0x0001)
                                       .app("Phone", 0x0010)
                                       .app("Calc", 0x0010);
    for (const bool no_backup : {false, true}) {
        SCOPED_TRACE(no_backup ? "--no-backup" : "with a backup");
        ScratchDrive drive;
        drive.write_appmgr(file.bytes());
        // The 2 after --fail-sync picks the sync that fails. Filer's goes through first, so the
        // summary has to show three outcomes side by side: made closeable, in doubt, and not
        // reached.
        std::vector<std::string> args = {"--display",           "none",        "--yes", "--drive-c",
                                         drive.root().string(), "--fail-sync", "2"};
        if (no_backup) args.push_back("--no-backup");
        const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args);
        EXPECT_EQ(run.exit_code, 5);
        const std::string backup = (drive.root() / "_DAT" / "APPMGR.BAK").string();
        EXPECT_EQ(run.out, "Data file: " + drive.appmgr().string() +
                               "\n"
                               "Index  Name   Before       Now\n"
                               "    0  Filer  uncloseable  made closeable\n"
                               "    2  Phone  uncloseable  may not be on the disk\n"
                               "    3  Calc   uncloseable  left uncloseable\n"
                               "3 records uncloseable: 1 made closeable, 1 left uncloseable, 1 "
                               "may not be on the disk.\n"
                               "The run ended early (exit code 5): the records it had not "
                               "reached were not examined.\n" +
                               (no_backup ? std::string("No backup was made (--no-backup).\n")
                                          : "Backup: " + backup + "\n"));
        EXPECT_EQ(run.err,
                  "Fatal error: Write error\nzebfix: writing " + drive.appmgr().string() +
                      " failed: the host took the record's bytes, but could not sync them to the "
                      "disk (Input/output error), so the record may not have reached the disk; " +
                      (no_backup ? std::string("no backup was made (--no-backup)")
                                 : "the backup " + backup + " holds the file as it was") +
                      "; check the disk, then run again\n");
        // Both records show their new bytes when read back, since the host did take them. That is
        // why the summary may not say "left uncloseable" for Phone, although it may not say "made
        // closeable" either.
        EXPECT_EQ(drive.read(), file.patched({0, 2}));
        if (!no_backup) {
            EXPECT_EQ(drive.read("_DAT/APPMGR.BAK"), file.bytes());
        }
    }
}

// A write the file system reports done but puts elsewhere (here the second
// record write, put at the file's end as some FUSE drivers do): the
// read-back after it fails the write, the program ends with its write
// error, the trace shows the short fwrite, and the hint says what happened
// and where the file as it was is kept. The records before stay patched and
// every other record as it was; the misplaced bytes lie after the end.
TEST(EndToEndBadFiles, AWriteThatDoesNotReadBackIsAWriteError) {
    const zt::e2e::DataFile file = zt::e2e::DataFile()
                                       .app("Filer", 0x0019)
                                       .app("Memo", 0x0001)
                                       .app("Phone", 0x0010)
                                       .app("Calc", 0x0010);
    const std::vector<uint8_t> original = file.bytes();
    std::vector<uint8_t> misplaced = file.patched({2});
    // Cuts out the record as it would look when patched. Dropping the header and two records, 4 +
    // 2 * 115 = 234 bytes, brings index 2 to the front, and shortening to 115 leaves just that
    // record. These are the bytes the misplaced write carries.
    misplaced.erase(misplaced.begin(), misplaced.begin() + 4 + 2 * 115);
    misplaced.resize(115);
    for (const bool no_backup : {false, true}) {
        SCOPED_TRACE(no_backup ? "--no-backup" : "with a backup");
        ScratchDrive drive;
        drive.write_appmgr(original);
        const fs::path trace = drive.root() / "trace.txt";
        std::vector<std::string> args = {"--display",
                                         "none",
                                         "--yes",
                                         "--drive-c",
                                         drive.root().string(),
                                         "--trace",
                                         trace.string(),
                                         "--misplace-write",
                                         "2"};
        if (no_backup) args.push_back("--no-backup");
        const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args);
        EXPECT_EQ(run.exit_code, 5);
        // Phone is "left uncloseable" here and not "may not be on the disk" as after a failed
        // sync: the read-back showed that the old bytes still stand in its place. Calc comes after
        // the failure and was not reached.
        EXPECT_THAT(run.out, HasSubstr("    0  Filer  uncloseable  made closeable\n"
                                       "    2  Phone  uncloseable  left uncloseable\n"
                                       "    3  Calc   uncloseable  left uncloseable\n"
                                       "3 records uncloseable: 1 made closeable, 2 left "
                                       "uncloseable.\n"));
        const std::string backup = (drive.root() / "_DAT" / "APPMGR.BAK").string();
        EXPECT_THAT(run.err, ::testing::StartsWith(
                                 "Fatal error: Write error\nzebfix: the bytes written to " +
                                 drive.appmgr().string() +
                                 " did not read back as written: its file system"));
        EXPECT_THAT(
            run.err,
            ::testing::EndsWith(
                " may put writes in the wrong place, so the file may hold them elsewhere; " +
                (no_backup ? std::string("no backup was made (--no-backup)")
                           : "the backup " + backup + " holds the file as it was") +
                "; patch a copy on a local disk with --file PATH, or mount the medium with "
                "the kernel's vfat driver\n"));
        // Filer patched in place, everything else as it was, then the stray record at the end. The
        // file has grown by 115 bytes to 579 and its count still says 4, so the stray bytes lie
        // outside the records.
        std::vector<uint8_t> expected = file.patched({0});
        expected.insert(expected.end(), misplaced.begin(), misplaced.end());
        EXPECT_EQ(drive.read(), expected);
        EXPECT_EQ(fs::exists(backup), !no_backup);
        if (!no_backup) {
            EXPECT_EQ(drive.read("_DAT/APPMGR.BAK"), original);
        }
        const std::string traced = zt::e2e::read_file_text(trace);
        // Two writes of one 115-byte item each: the first reports 1 item written, the second 0.
        // The program sees an ordinary short write, so its own error handling ends the run.
        EXPECT_THAT(traced, HasSubstr("DOS fwrite 115 x 1 to stream 1 -> 1\n"));
        EXPECT_THAT(traced, HasSubstr("DOS fwrite 115 x 1 to stream 1 -> 0\n"));
    }
}

}  // namespace

namespace {

// Resource limits (prlimit) end each run with a message and a documented
// exit code, never with a signal; the data file is untouched or patched and
// no temporary file is left.
TEST(EndToEndBadFiles, ResourceLimitsEndWithAMessage) {
    // prlimit sets the limit and then starts zebfix under it, so the test process itself keeps its
    // own limits. Where the tool is missing the test is skipped and does not fail.
    const std::string prlimit = zt::find_program("prlimit");
    if (prlimit.empty()) GTEST_SKIP() << "no prlimit";
    const std::vector<uint8_t> two = zt::e2e::filer_and_memo().bytes();
    struct Case {
        const char* what;
        std::string limit;
        std::vector<std::string> extra;
        std::vector<uint8_t> file;
        std::vector<int> exit_codes;  // any of these
        const char* says;             // on the error stream, when the run did not complete
    };
    std::vector<uint8_t> large = two;
    // 64 MiB are added to the file, 67108864 bytes, more than the 60000000 of address space that
    // the last case allows. A copy of the whole file in memory then cannot be had.
    large.resize(large.size() + (64u << 20));  // more than the address space below allows
    std::vector<Case> cases = {
        {"file size below the file, backup due",
         "--fsize=100",
         {},
         two,
         {70},
         "cannot write DRIVE/_DAT/APPMGR.BAK: File too large; the file-size limit (ulimit -f) of "
         "100 bytes is below the file's 234"},
        {"file size below the file, no backup",
         "--fsize=100",
         {"--no-backup"},
         two,
         {5},
         "the file-size limit (ulimit -f) of 100 bytes is below its 234 bytes"},
    };
    // The sanitizers' runtime needs descriptors and address space of its own
    // (without them its type checks report objects it cannot look at).
#ifndef ZEBFIX_SANITIZED
    cases.push_back({"open files: none left for the data file",
                     "--nofile=5",
                     {},
                     two,
                     {70},
                     "the open-files limit (ulimit -n) of 5 leaves too few for the run"});
    // However few descriptors are left, the run does not start or ends
    // whole, and what stopped it names the limit (never a descriptor that
    // was not opened, or a backup half made).
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--no-backup"}, {"--dry-run"}, {"--screenshots", "SHOTS"}};
    for (const std::vector<std::string>& mode : modes) {
        // Sweeping the limit from 4 to 14 moves the point of failure through the whole start-up,
        // one descriptor at a time. Any of these runs may succeed or be refused, hence the two
        // codes, but a refusal must name the limit.
        for (int n = 4; n <= 14; ++n)
            cases.push_back({"open files, swept",
                             "--nofile=" + std::to_string(n),
                             mode,
                             two,
                             {0, 70},
                             "ulimit -n"});
    }
    // Near the least address space the loader can start zebfix in, where
    // even the C++ runtime's own reserve for exceptions cannot be had.
    std::vector<std::string> memory_says;  // kept while the cases point at them
    // The limit is set as kb * 1000 bytes and reported in units of 1024, rounded down: 6500 gives
    // 6500000 bytes and "6347 KiB". All the strings are made before the next loop takes pointers
    // to them, because adding more could move them.
    for (int kb = 6500; kb <= 7400; kb += 20)
        memory_says.push_back("(the address-space limit, ulimit -v, is " +
                              std::to_string(kb * 1000 / 1024) + " KiB");
    // Steps of 20 use the same bounds as the loop above, so index i meets the message made for the
    // same limit. Change both loops together.
    for (int kb = 6500, i = 0; kb <= 7400; kb += 20, ++i)
        cases.push_back({"address space, swept",
                         "--as=" + std::to_string(kb * 1000),
                         {},
                         two,
                         {0, 70},
                         memory_says[static_cast<size_t>(i)].c_str()});
    cases.push_back({"address space below the file's copy",
                     "--as=60000000",
                     {},
                     large,
                     {70},
                     "out of memory on the host"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.limit);
        ScratchDrive drive;
        drive.write_appmgr(c.file);
        // The limit comes first, as prlimit takes its own options before the program to run. The
        // trace goes into the drive's root and not into _DAT, so the count of files in _DAT below
        // is not affected by it.
        std::vector<std::string> args = {c.limit,
                                         ZEBFIX_EXE,
                                         "--display",
                                         "none",
                                         "--yes",
                                         "--drive-c",
                                         drive.root().string(),
                                         "--trace",
                                         (drive.root() / "trace.txt").string()};
        ScratchDrive outside;  // for the screenshots
        // The marker is replaced by a folder outside the drive, so that screenshots do not mix
        // with the files the test counts.
        for (const std::string& arg : c.extra)
            args.push_back(arg == "SHOTS" ? (outside.root() / "shots").string() : arg);
        const zt::ProcessResult run = zt::run_process(prlimit, args);
        // Below some limit the loader cannot even start zebfix (exit 127,
        // with its own message).
        if (run.exit_code == 127) continue;
        EXPECT_THAT(c.exit_codes, ::testing::Contains(run.exit_code)) << run.err;
        // A run that failed must give its reason, and one that succeeded must not mention anything
        // it could not do. Without the second half, a run that lost a screenshot for want of a
        // descriptor could still pass as complete.
        if (run.exit_code != 0) {
            EXPECT_THAT(run.err, HasSubstr(replace_all(c.says, "DRIVE", drive.root().string())));
        } else {
            // Nothing failed on the way, not even a screenshot.
            EXPECT_THAT(run.err, ::testing::Not(HasSubstr("cannot"))) << run.err;
        }
        // Compared whole, not printed: the large file would fill the log.
        if (run.exit_code == 70) {
            EXPECT_TRUE(drive.read() == c.file);
        }
        // --no-backup and --dry-run make no backup, so one is expected just for the plain runs and
        // those with screenshots. The test for an empty list has to come first, since the other
        // one reads its first element.
        const bool backup_due = c.extra.empty() || c.extra[0] == "--screenshots";
        if (run.exit_code == 0 && backup_due) {
            EXPECT_TRUE(drive.read("_DAT/APPMGR.BAK") == c.file);
        }
        const auto names = zt::e2e::files_of(drive.root() / "_DAT");
        // A completed run may leave the data file and its backup. A failed one may leave the data
        // file alone, which rules out a half-made backup or a temporary file. A count is enough,
        // as the bytes were compared above.
        EXPECT_LE(names.size(), run.exit_code == 0 ? 2u : 1u);
    }
#ifndef ZEBFIX_SANITIZED
    // inputbox, on the same host, says it the same way.
    for (int kb = 6500; kb <= 7400; kb += 50) {
        SCOPED_TRACE("inputbox, address space " + std::to_string(kb) + " KB");
        const zt::ProcessResult run =
            zt::run_process(prlimit, {"--as=" + std::to_string(kb * 1000), INPUTBOX_EXE,
                                      "--display", "none", "--keys", "Enter"});
        if (run.exit_code == 127) continue;
        if (run.exit_code == 70) {
            // The limit in the unit ulimit -v takes: the bytes set, in KiB.
            EXPECT_EQ(run.err,
                      "inputbox: out of memory on the host (the address-space limit, "
                      "ulimit -v, is " +
                          std::to_string(kb * 1000 / 1024) +
                          " KiB); raise it (ulimit -v unlimited), then run again\n");
        } else {
            EXPECT_EQ(run.exit_code, 65) << run.err;  // its one key used, the box still waits
        }
    }
#endif
}

}  // namespace

namespace {

// Control bytes in arguments and host paths reach the terminal escaped as
// \xHH, in usage errors, set-up refusals, the summary and the hints alike.
TEST(EndToEndBadFiles, ControlBytesArePrintedEscaped) {
    // One place where text from the command line or the host's file names gets printed. The
    // expected part is given in its escaped form, and the check of single bytes further down
    // covers the rest of both streams.
    struct Case {
        const char* what;
        // The arguments, given the drive made for the case (its root's
        // name holds ESC and BEL).
        std::function<std::vector<std::string>(const fs::path& root)> args;
        bool with_data_file;
        int exit_code;
        const char* says;  // escaped, on stdout or stderr
    };
    const Case cases[] = {
        {"an unknown option",
         [](const fs::path&) { return std::vector<std::string>{"--\x1b[2Jwipe\x07"}; }, false, 64,
         "unknown option '--\\x1B[2Jwipe\\x07'"},
        {"a stray argument",
         [](const fs::path&) { return std::vector<std::string>{"\x1b]0;title\x07"}; }, false, 64,
         "unexpected argument '\\x1B]0;title\\x07'"},
        {"a drive that is no directory",
         [](const fs::path& r) {
             // The folder is not created. A drive that does not exist is enough to make zebfix
             // print the name, and the ESC in it, as part of the refusal.
             return std::vector<std::string>{"--drive-c", (r / "no\x1b").string()};
         },
         false, 70, "no\\x1B' as drive C:"},
        {"a trace refused in _DAT",
         [](const fs::path& r) {
             return std::vector<std::string>{"--drive-c", r.string(), "--trace",
                                             (r / "_DAT/t\x7f.txt").string()};
         },
         true, 70, "_DAT/t\\x7F.txt'"},
        {"the hint for a missing _DAT",
         [](const fs::path& r) {
             return std::vector<std::string>{"--drive-c", r.string()};
         },
         false, 3, "\\x1B[31m\\x07) has no _DAT folder"},
        {"the summary's data file and backup",
         [](const fs::path& r) {
             return std::vector<std::string>{"--drive-c", r.string()};
         },
         true, 0, "\\x1B[31m\\x07/_DAT/APPMGR.BAK"},
        {"the backup's own name, taken from a file given with --file",
         [](const fs::path& r) {
             // This maker also prepares the file it passes on. The copy's name holds the control
             // byte, and since a backup takes its name from the file, the same byte has to come
             // out escaped in the backup's name too.
             fs::copy_file(r / "_DAT/APPMGR.DAT", r / "c\x1b[2Jd.DAT");
             return std::vector<std::string>{"--file", (r / "c\x1b[2Jd.DAT").string()};
         },
         true, 0, "/c\\x1B[2Jd.BAK\n"},
        {"--list's verdict on a file that is no application manager file",
         [](const fs::path& r) {
             std::vector<uint8_t> bytes = zt::e2e::DataFile().app("Tab\there", 0x10).bytes();
             // Written beside _DAT in the drive's root, with a tab in its first name so that it is
             // refused. The message then prints a path that holds BEL.
             std::ofstream(r / "bad\x07.dat", std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
             return std::vector<std::string>{"--list", "--file", (r / "bad\x07.dat").string()};
         },
         false, 70, "bad\\x07.dat does not look like an application manager file"},
        {"a C1 control written in UTF-8 (CSI)",
         [](const fs::path& r) {
             // The literal is split because a hex escape in C++ takes in all the hex digits that
             // follow: written in one piece, the 2 would be read as part of the escape and the
             // string would not be the intended one.
             return std::vector<std::string>{"--drive-c", (r / "x\xc2\x9b"
                                                               "2J")
                                                              .string()};
         },
         false, 70, "x\\xC2\\x9B2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive scratch;
        // The folder's name holds ESC and BEL, so a path below it carries both bytes into any
        // message that prints it, whatever the case itself adds.
        const fs::path root = scratch.root() / "card\x1b[31m\x07";
        fs::create_directory(root);
        if (c.with_data_file) {
            fs::create_directory(root / "_DAT");
            const std::vector<uint8_t> bytes = zt::e2e::filer_and_memo().bytes();
            std::ofstream(root / "_DAT/APPMGR.DAT", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        std::vector<std::string> args = {"--display", "none", "--yes"};
        // Called after the data file has been written, since one of the makers copies that file.
        // Moving the call up would make the copy fail.
        const std::vector<std::string> extra = c.args(root);
        args.insert(args.end(), extra.begin(), extra.end());
        const zt::ProcessResult run = zt::run_process(ZEBFIX_EXE, args);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        // The two streams are joined because the table does not say which one carries the text:
        // refusals go to the error stream, the summary to the output.
        EXPECT_THAT(run.out + run.err, HasSubstr(c.says));
        for (const std::string* stream : {&run.out, &run.err}) {
            for (size_t i = 0; i < stream->size(); ++i) {
                // Made unsigned first. Where char is signed, bytes from 80h up would be negative
                // and fail the comparison with 20h, although letters in UTF-8 are allowed here.
                const auto byte = static_cast<unsigned char>((*stream)[i]);
                EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f))
                    << "raw byte " << int(byte) << " at " << i << " of: " << *stream;
                // In UTF-8 the control characters U+0080 to U+009F are written as C2h and a byte
                // from 80h to 9Fh. Each byte passes the check above, so the pair has to be looked
                // for. C2h followed by A0h or more is an ordinary character and is let through.
                if (byte == 0xc2 && i + 1 < stream->size()) {
                    const auto next = static_cast<unsigned char>((*stream)[i + 1]);
                    EXPECT_FALSE(next >= 0x80 && next <= 0x9f) << "raw C1 control in " << *stream;
                }
            }
        }
    }
}

}  // namespace

namespace {

// Folders (and a file) that another user may not read or enter: the hint
// names the one in the way and why, never "does not exist". Run as nobody, since root passes
// every permission.
TEST(EndToEndBadFiles, FoldersThisUserCannotReadAreNamed) {
    // Changing to another user needs root, and a run that stayed root would pass every permission,
    // so there is nothing to test without it.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run zebfix as another user";
    const std::string setpriv = zt::find_program("setpriv");
    if (setpriv.empty()) GTEST_SKIP() << "no setpriv";
    // The makers run as root and so own what they create. The permissions for "others" are
    // therefore the ones that apply to the user zebfix runs as.
    struct Case {
        const char* what;
        std::function<void(const fs::path& root)> make;
        std::vector<std::string> args;  // DRIVE is the drive's root
        std::string says;
    };
    const Case cases[] = {
        {"an unreadable _DAT",
         [](const fs::path& r) {
             fs::create_directories(r / "_DAT");
             fs::permissions(r / "_DAT", fs::perms::none);
         },
         {"--drive-c", "DRIVE"},
         "zebfix: the _DAT folder DRIVE/_DAT cannot be read by this user (Permission denied)\n"},
        {"a _DAT that can be entered but not listed",
         [](const fs::path& r) {
             fs::create_directories(r / "_DAT");
             // Entering without listing is a case of its own: the folder can be passed through,
             // but the names in it cannot be read, and a file such as appmgr.dat in another case
             // could not be found. The hint is the same as for a folder with no permissions at
             // all.
             fs::permissions(r / "_DAT", fs::perms::owner_all | fs::perms::others_exec);
         },
         {"--drive-c", "DRIVE"},
         "zebfix: the _DAT folder DRIVE/_DAT cannot be read by this user (Permission denied)\n"},
        {"a _DAT that can be listed but not entered",
         [](const fs::path& r) {
             fs::create_directories(r / "_DAT");
             // The reverse: the names can be listed, but without the execute permission nothing
             // behind them can be reached. The hint has to blame the folder, not a missing data
             // file.
             fs::permissions(r / "_DAT", fs::perms::owner_all | fs::perms::others_read);
         },
         {"--drive-c", "DRIVE"},
         "zebfix: the _DAT folder DRIVE/_DAT cannot be read by this user (Permission denied)\n"},
        {"a data file this user may not read",
         [](const fs::path& r) {
             fs::create_directories(r / "_DAT");
             std::ofstream(r / "_DAT" / "APPMGR.DAT") << "data";
             // The folder stays open in this case and the file alone is closed to others, so the
             // hint names the file. Its content does not matter, as it cannot be read.
             fs::permissions(r / "_DAT" / "APPMGR.DAT",
                             fs::perms::owner_read | fs::perms::owner_write);
         },
         {"--drive-c", "DRIVE"},
         "zebfix: DRIVE/_DAT/APPMGR.DAT is not readable: Permission denied\n"},
        {"--file in a folder that may not be entered",
         [](const fs::path& r) {
             fs::create_directories(r / "locked");
             fs::permissions(r / "locked", fs::perms::owner_all);
         },
         {"--file", "DRIVE/locked/APPMGR.DAT"},
         "zebfix: the folder DRIVE/locked may not be entered by this user (Permission denied), so "
         "DRIVE/locked/APPMGR.DAT cannot be found; " +
             LOOK_AGAIN + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        // Lets the other user list and enter the drive's root. If the root were closed, each case
        // would fail there and the message would name the root instead of the folder or file the
        // case is about.
        fs::permissions(drive.root(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        c.make(drive.root());
        // Both the user and the group become 65534, and the extra groups are dropped: a group kept
        // from root could still open what the case has closed. No --drive-c is set here, since one
        // case gives --file instead.
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                         ZEBFIX_EXE,      "--display",     "none",
                                         "--yes"};
        for (const std::string& arg : c.args)
            args.push_back(replace_all(arg, "DRIVE", drive.root().string()));
        const zt::ProcessResult run = zt::run_process(setpriv, args);
        // All these cases end with the program's open failure and its message, followed by one
        // hint. None of them is refused beforehand with 70, since the permissions and not the kind
        // of file are in the way.
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(run.err, OPEN_FAILED + replace_all(c.says, "DRIVE", drive.root().string()));
    }
}

}  // namespace
