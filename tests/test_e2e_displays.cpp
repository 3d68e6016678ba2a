// The interactive displays end to end: the terminal display inside tmux
// (keys through send-keys, the screen through capture-pane) and the window
// display under Xvfb (the X screen read back from Xvfb's framebuffer file).
// Each picture is compared pixel for pixel with the machine's own
// screenshot taken at the same key wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "host/display/typed_ahead.h"
#include "support/e2e_boxes.h"
#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/png_image.h"
#include "support/process.h"
#include "support/terminal_run.h"
#include "support/text_grids.h"
#include "system/keyscript.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using zt::e2e::DataFile;
using zt::e2e::lines_of;
using zt::e2e::ScratchDrive;

using Rows = std::vector<std::string>;  // 200 rows of 640 '#' (dark) or '.'

// The key line of zebfix's welcome box while Proceed is highlighted.
const std::string WELCOME_KEYS =
    "Enter: Proceed; Esc F9 F10: Proceed, not Abort; Tab: highlight Abort";

DataFile three_apps() {
    return DataFile().app("Filer", 0x0019).app("Memo", 0x0010).app("Clock", 0x0001);
}

Rows rows_of(const zt::GrayImage& image) {
    Rows rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) row += image.dark(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::optional<Rows> screenshot(const fs::path& file) {
    zt::GrayImage image;
    if (!zt::read_png(file, image)) return std::nullopt;
    return rows_of(image);
}

// Waits until check() holds, for at most `limit`: generous, because a loaded
// machine running the suite in parallel can be slow to start a child.
template <typename Check>
bool eventually(Check check, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

size_t count_pngs(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it)
        if (it->path().extension() == ".png") ++n;
    return n;
}

std::string shot_name(size_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04zu.png", n);
    return name;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// ---- The terminal in tmux ---------------------------------------------------

// Skips the SGR sequences at line[at...], following reverse video (7 on;
// 27 or a reset off); false for an escape that is no SGR sequence.
bool skip_styles(const std::string& line, size_t& at, bool& reverse) {
    while (at < line.size() && line[at] == '\x1b') {
        const size_t end = line.find('m', at);
        if (end == std::string::npos || line.compare(at, 2, "\x1b[") != 0) return false;
        if (end == at + 2) reverse = false;
        std::istringstream params(line.substr(at + 2, end - at - 2));
        for (std::string p; std::getline(params, p, ';');) {
            if (p.empty() || p == "0" || p == "27") reverse = false;
            if (p == "7") reverse = true;
        }
        at = end + 1;
    }
    return true;
}

// Cell rows 0..49 of a pane capture with its styles (capture-pane -e)
// turned back into pixels; nothing when the capture does not start with 50
// rows of 320 braille cells. A blank cell may be a space (the display
// sends those for the blank pattern), a space in reverse video is a cell
// of dark pixels only (sent so for runs of them), and the capture leaves
// out a row's trailing blanks.
std::optional<Rows> braille_pixels(const std::string& capture) {
    std::vector<std::string> lines = lines_of(capture);
    if (lines.size() < 50) return std::nullopt;
    bool reverse = false;  // styles carry on from row to row
    Rows rows(200, std::string(640, '.'));
    // Dot bits of the pixels of a cell by pixel row and column.
    static constexpr int DOT[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    for (int cy = 0; cy < 50; ++cy) {
        const std::string& line = lines[static_cast<size_t>(cy)];
        size_t at = 0;
        for (int cx = 0; cx < 320; ++cx) {
            if (!skip_styles(line, at, reverse)) return std::nullopt;
            if (at < line.size() && line[at] == ' ' && reverse) {
                ++at;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 2; ++dx) rows[cy * 4 + dy][cx * 2 + dx] = '#';
                continue;
            }
            if (at >= line.size() || line[at] == ' ') {
                ++at;
                continue;
            }
            if (at + 3 > line.size()) return std::nullopt;
            const unsigned char* c = reinterpret_cast<const unsigned char*>(&line[at]);
            if (c[0] != 0xE2 || (c[1] & 0xFC) != 0xA0) return std::nullopt;
            at += 3;
            const int bits = ((c[1] & 0x03) << 6) | (c[2] & 0x3F);
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (bits & DOT[dy][dx]) rows[cy * 4 + dy][cx * 2 + dx] = '#';
        }
        // What is left may only be styles.
        if (!skip_styles(line, at, reverse)) return std::nullopt;
        if (at < line.size()) return std::nullopt;
    }
    return rows;
}

// A tmux server of its own, whose one pane is the program's terminal. Its
// socket lies in dir, so parallel tests never share a server and nothing is
// left behind once dir is removed.
class Tmux {
public:
    Tmux(std::string exe, const fs::path& dir) : exe_(std::move(exe)) {
        socket_ = (dir / "tmux.sock").string();
        config_ = (dir / "tmux.conf").string();
        // No status line, so the pane has the whole size.
        std::ofstream(config_) << "set-option -g status off\n";
        options_.env["LANG"] = "C.UTF-8";
        options_.env["TMUX"] = std::nullopt;  // also when the tests run inside tmux
    }
    ~Tmux() { tmux({"kill-server"}); }

    zt::ProcessResult tmux(std::vector<std::string> args) {
        const bool press = !args.empty() && args[0] == "send-keys";
        args.insert(args.begin(), {"-S", socket_, "-f", config_});
        zt::ProcessResult r = zt::run_process(exe_, args, options_);
        if (press) last_press_ = std::chrono::steady_clock::now();
        return r;
    }
    bool start(const std::string& command, int cols, int rows) {
        zt::ProcessResult r = tmux(
            {"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), command});
        return r.exit_code == 0;
    }
    // A deliberate press: some time after the one before, so that it is
    // never taken for a held key's repeat (see HeldKey).
    void keys(const std::string& key) {
        std::this_thread::sleep_until(last_press_ + 2 * zh::HELD_KEY_REPEAT);
        tmux({"send-keys", key});
    }
    std::string capture() { return tmux({"capture-pane", "-p"}).out; }
    // The same with the cells' styles as SGR sequences.
    std::string capture_styled() { return tmux({"capture-pane", "-p", "-e"}).out; }

private:
    std::string exe_;
    std::string socket_;
    std::string config_;
    zt::ProcessOptions options_;
    std::chrono::steady_clock::time_point last_press_;
};

// A shell line that runs zebfix on the terminal and then records how it
// ended and how it left the terminal.
std::string terminal_command(const ScratchDrive& drive, const std::string& extra,
                             const std::string& display = "braille") {
    const std::string root = drive.root().string();
    return std::string(ZEBFIX_EXE) + " --display " + display + " --drive-c '" + root +
           "' --screenshots '" + root + "/shots' --trace '" + root + "/trace.txt' " + extra +
           " 2>'" + root + "/err.txt'; rc=$?; stty -a >'" + root + "/stty.txt'; echo $rc >'" +
           root + "/rc.txt'; echo SHELL-AFTER; sleep 60";
}

TEST(EndToEndDisplays, TerminalShowsTheScreenAndTakesKeys) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    const fs::path shots = drive.root() / "shots";

    Tmux tmux(tmux_exe, drive.root());
    ASSERT_TRUE(tmux.start(terminal_command(drive, ""), 330, 55));

    std::optional<Rows> last_seen;
    // Waits for the n-th key wait and for the pane to show its screenshot.
    auto shows_shot = [&](size_t n) {
        if (!eventually([&] { return count_pngs(shots) >= n; })) return false;
        std::optional<Rows> expected = screenshot(shots / shot_name(n));
        if (!expected) return false;
        return eventually([&] {
            last_seen = braille_pixels(tmux.capture_styled());
            return last_seen == expected;
        });
    };

    ASSERT_TRUE(shows_shot(1)) << "the welcome box is not on the terminal";
    EXPECT_THAT(tmux.capture(), HasSubstr(WELCOME_KEYS + "; Ctrl+C ends"));
    tmux.keys("Escape");  // a lone ESC: the welcome box goes on
    ASSERT_TRUE(shows_shot(2));
    tmux.keys("Tab");
    ASSERT_TRUE(shows_shot(3));
    tmux.keys("BTab");  // ESC [ Z
    ASSERT_TRUE(shows_shot(4));
    tmux.keys("Tab");
    ASSERT_TRUE(shows_shot(5));
    tmux.keys("Enter");  // No, for Filer
    ASSERT_TRUE(shows_shot(6));
    tmux.keys("F10");  // patches Memo
    ASSERT_TRUE(shows_shot(7));
    tmux.keys("Enter");  // the closing note

    const fs::path rc = drive.root() / "rc.txt";
    ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
    EXPECT_EQ(zt::e2e::read_file_text(rc), "0\n");
    EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "err.txt"), "");
    EXPECT_EQ(drive.read(), three_apps().patched({1}));
    EXPECT_EQ(zt::e2e::boxes_shown(lines_of(zt::e2e::read_file_text(drive.root() / "trace.txt"))),
              (std::vector<std::string>{"welcome", "question:Filer", "question:Memo", "closing"}));

    // The terminal is back: cooked mode with echo, the normal screen.
    const std::vector<std::string> stty =
        words_of(zt::e2e::read_file_text(drive.root() / "stty.txt"));
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
        EXPECT_THAT(stty, ::testing::Contains(flag));
    ASSERT_TRUE(
        eventually([&] { return tmux.capture().find("SHELL-AFTER") != std::string::npos; }));
    EXPECT_EQ(tmux.capture().find("\xE2\xA0\x80"), std::string::npos) << "braille left behind";
}

// The pid of the zebfix process whose command line names dir, -1 when
// there is none.
int zebfix_pid_in(const fs::path& dir) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
        if (cmdline.starts_with(std::string(ZEBFIX_EXE) + '\0') &&
            cmdline.find(dir.string()) != std::string::npos)
            return std::stoi(name);
    }
    return -1;
}

// Whether the zebfix process whose command line names dir sleeps in
// poll(), where the terminal displays wait for a key (nowhere else do they
// poll with a wait). Its screenshot of a key wait comes a moment before the
// wait itself, and a stop signal in that moment ends the run at once, as
// outside a key wait; on a loaded machine the moment can be long enough to
// be hit.
bool zebfix_waits_for_key_in(const fs::path& dir) {
    const int pid = zebfix_pid_in(dir);
    return pid >= 0 && zt::sleeps_in_poll(pid);
}

TEST(EndToEndDisplays, SmallTerminalWarnsAndCtrlCRestoresIt) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());

    Tmux tmux(tmux_exe, drive.root());
    // The script answers the welcome box; the question waits for the user.
    ASSERT_TRUE(tmux.start(terminal_command(drive, "--keys Enter"), 100, 30));
    ASSERT_TRUE(eventually([&] { return count_pngs(drive.root() / "shots") >= 2; }));
    ASSERT_TRUE(eventually([&] { return tmux.capture().find("not taken") != std::string::npos; }));
    ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
    tmux.keys("C-c");

    const fs::path rc = drive.root() / "rc.txt";
    ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
    EXPECT_EQ(zt::e2e::read_file_text(rc), "66\n");
    const std::string err = zt::e2e::read_file_text(drive.root() / "err.txt");
    // The first line says what ended the run.
    EXPECT_THAT(err,
                StartsWith("zebfix: interrupted (Ctrl+C) while the program waited for a key\n"));
    EXPECT_THAT(err, HasSubstr("display was closed"));
    EXPECT_THAT(err, HasSubstr("the terminal had 100 x 30 cells, too few to show the box"));
    EXPECT_EQ(drive.read(), three_apps().bytes());
    EXPECT_THAT(words_of(zt::e2e::read_file_text(drive.root() / "stty.txt")),
                ::testing::Contains("icanon"));
}

TEST(EndToEndDisplays, StopSignalDuringAKeyWaitEndsTheRunWithItsSummary) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        int sig;
        const char* said;
    };
    for (const Case& c :
         {Case{SIGTERM, "zebfix: terminated (SIGTERM) while the program waited for a key\n"},
          Case{SIGHUP,
               "zebfix: the terminal hung up (SIGHUP) while the program waited for a key\n"}}) {
        SCOPED_TRACE(c.said);
        ScratchDrive drive;
        drive.write_appmgr(three_apps().bytes());
        Tmux tmux(tmux_exe, drive.root());
        // The script patches Filer; the question about Memo waits.
        ASSERT_TRUE(tmux.start(terminal_command(drive, "--no-backup --keys 'Enter Enter'", "text"),
                               100, 30));
        ASSERT_TRUE(eventually([&] { return count_pngs(drive.root() / "shots") >= 3; }));
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
        const int pid = zebfix_pid_in(drive.root());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.sig), 0);

        const fs::path rc = drive.root() / "rc.txt";
        ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
        EXPECT_EQ(zt::e2e::read_file_text(rc), "66\n");
        EXPECT_EQ(drive.read(), three_apps().patched({0}));
        const std::string err = zt::e2e::read_file_text(drive.root() / "err.txt");
        EXPECT_THAT(err, StartsWith(c.said));
        EXPECT_THAT(err, HasSubstr("display was closed"));
        // The summary lists what was patched before the signal.
        ASSERT_TRUE(
            eventually([&] { return tmux.capture().find("SHELL-AFTER") != std::string::npos; }));
        EXPECT_THAT(tmux.capture(), HasSubstr("made closeable"));
        EXPECT_THAT(words_of(zt::e2e::read_file_text(drive.root() / "stty.txt")),
                    ::testing::Contains("icanon"));
    }
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The first `count` rows of the pane, trailing blanks left out.
std::vector<std::string> pane_rows(Tmux& tmux, size_t count) {
    std::vector<std::string> rows = lines_of(tmux.capture());
    rows.resize(count);
    for (std::string& row : rows)
        while (row.ends_with(' ')) row.pop_back();
    return rows;
}

// With its output piped on, or its input from elsewhere, a run in a
// terminal shows its boxes there all the same (as pagers do) and `auto`
// picks the terminal; the summary goes where the output goes, and none of
// the display's bytes do.
TEST(EndToEndDisplays, ARunWithItsOutputPipedShowsItsBoxesOnTheTerminal) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* what;
        const char* redirect;  // OUT is the file the output ends in
    };
    for (const Case& c : {Case{"output piped", "| cat >'OUT'"},
                          Case{"input from /dev/null", "</dev/null >'OUT'"}}) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        const std::string root = drive.root().string();
        const std::string out = root + "/out.txt";
        std::string redirect = c.redirect;
        redirect.replace(redirect.find("OUT"), 3, out);
        const std::string command = "{ env -u DISPLAY -u WAYLAND_DISPLAY " +
                                    std::string(ZEBFIX_EXE) + " --demo --screenshots '" + root +
                                    "/shots' 2>'" + root + "/err.txt'; echo $? >'" + root +
                                    "/rc.txt'; } " + redirect + "; sleep 60";
        Tmux tmux(tmux_exe, drive.root());
        ASSERT_TRUE(tmux.start(command, 80, 24));
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), WELCOME_KEYS); }))
            << tmux.capture();
        EXPECT_TRUE(has(tmux.capture(), "Welcome to ZEBFIX"));
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
        tmux.keys("Tab");
        tmux.keys("Enter");  // Abort

        const fs::path rc = drive.root() / "rc.txt";
        ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
        EXPECT_EQ(zt::e2e::read_file_text(rc), "2\n") << zt::e2e::read_file_text(root + "/err.txt");
        const std::string printed = zt::e2e::read_file_text(out);
        EXPECT_THAT(printed, StartsWith("Demo: a sample C:\\_DAT\\APPMGR.DAT"));
        EXPECT_FALSE(has(printed, "\x1b")) << "the display wrote to the output";
        EXPECT_EQ(count_pngs(drive.root() / "shots"), 3u);  // two waits and the end
    }
}

// Ctrl+Z, or a stop signal from outside, gives the terminal back to the
// shell as it was before the run; `fg` brings the box back whole without
// taking a key (the Enter after it is the shell's).
TEST(EndToEndDisplays, AStoppedRunGivesTheTerminalBackAndFgRedrawsTheBox) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    const std::string bash = zt::find_program("bash");
    if (bash.empty()) GTEST_SKIP() << "bash is not installed";
    struct Case {
        const char* what;
        int sig;  // sent from outside; 0: Ctrl+Z typed
    };
    for (const Case& c : {Case{"Ctrl+Z", 0}, Case{"SIGTSTP", SIGTSTP}, Case{"SIGTTIN", SIGTTIN}}) {
        SCOPED_TRACE(c.what);
        ScratchDrive drive;
        drive.write_appmgr(three_apps().bytes());
        const std::string root = drive.root().string();
        const fs::path shots = drive.root() / "shots";
        Tmux tmux(tmux_exe, drive.root());
        // An interactive shell, with job control.
        ASSERT_TRUE(tmux.start("env PS1='$ ' " + bash + " --norc --noprofile -i", 80, 24));
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), "$"); }));
        tmux.tmux({"send-keys", "-l",
                   std::string(ZEBFIX_EXE) + " --display text --drive-c '" + root +
                       "' --screenshots '" + root + "/shots' --trace '" + root + "/trace.txt' 2>'" +
                       root + "/err.txt'"});
        tmux.keys("Enter");
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), WELCOME_KEYS); }));
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));

        if (c.sig == 0)
            tmux.keys("C-z");
        else
            ASSERT_EQ(::kill(zebfix_pid_in(drive.root()), c.sig), 0);
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), "Stopped"); })) << tmux.capture();
        EXPECT_FALSE(has(tmux.capture(), "Welcome to ZEBFIX")) << "the box stayed on the screen";
        const fs::path stty = drive.root() / "stty.txt";
        tmux.tmux({"send-keys", "-l", "stty -a >'" + stty.string() + "'"});
        tmux.keys("Enter");
        ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(stty) != ""; }));
        const std::vector<std::string> settings = words_of(zt::e2e::read_file_text(stty));
        EXPECT_THAT(settings, ::testing::Contains("icanon"));
        EXPECT_THAT(settings, ::testing::Contains("echo"));

        tmux.tmux({"send-keys", "-l", "fg"});
        tmux.keys("Enter");
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), "Welcome to ZEBFIX"); }))
            << tmux.capture();
        EXPECT_TRUE(has(tmux.capture(), WELCOME_KEYS));
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
        std::this_thread::sleep_for(3 * zh::HELD_KEY_REPEAT);
        EXPECT_EQ(count_pngs(shots), 1u) << "a key reached the welcome box";
        EXPECT_TRUE(has(tmux.capture(), "Welcome to ZEBFIX"));

        tmux.keys("Tab");
        tmux.keys("Enter");  // Abort
        ASSERT_TRUE(eventually([&] { return zebfix_pid_in(drive.root()) < 0; }));
        const fs::path rc = drive.root() / "rc.txt";
        tmux.tmux({"send-keys", "-l", "echo $? >'" + rc.string() + "'"});
        tmux.keys("Enter");
        ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
        EXPECT_EQ(zt::e2e::read_file_text(rc), "2\n");
        EXPECT_EQ(
            zt::e2e::boxes_shown(lines_of(zt::e2e::read_file_text(drive.root() / "trace.txt"))),
            (std::vector<std::string>{"welcome"}));
        EXPECT_EQ(drive.read(), three_apps().bytes());
    }
}

// Waits until the pane's first rows are those of the grid and the row below
// them is the key line; the grid's rows below those shown must be blank, so
// the box is whole.
::testing::AssertionResult shows_grid(Tmux& tmux, const std::string& grid, size_t shown,
                                      const std::string& keys) {
    const std::vector<std::string> all = zt::e2e::character_rows(grid, 25);
    for (size_t row = shown; row < all.size(); ++row)
        if (!all[row].empty()) return ::testing::AssertionFailure() << "row " << row << " cut off";
    const std::vector<std::string> expected(all.begin(), all.begin() + static_cast<long>(shown));
    std::vector<std::string> pane;
    if (eventually([&] {
            pane = pane_rows(tmux, shown + 1);
            return std::equal(expected.begin(), expected.end(), pane.begin()) &&
                   pane[shown].starts_with(" " + keys);
        }))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure() << "the pane shows:\n";
    for (const std::string& row : pane) failure << row << "\n";
    return failure << "expected the key line: " << keys;
}

TEST(EndToEndDisplays, TextDisplayShowsEveryBoxWholeWithItsKeyLine) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        int cols, rows;
        const char* display;
    };
    // 80 x 24 and 80 x 25 show the rows that hold the boxes, the key line
    // below them; 100 x 30 has room for all 25 rows, and auto takes the text
    // display there (braille needs 320 x 51).
    for (const Case& c : {Case{80, 24, "text"}, Case{80, 25, "text"}, Case{100, 30, "auto"}}) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        const size_t shown = static_cast<size_t>(std::min(c.rows - 1, 25));
        ScratchDrive drive;
        drive.write_appmgr(zt::e2e::filer_and_memo().bytes());
        Tmux tmux(tmux_exe, drive.root());
        ASSERT_TRUE(tmux.start(terminal_command(drive, "", c.display), c.cols, c.rows));

        using zt::e2e::question_screen;
        const std::string yes = question_screen(zt::e2e::YES_FOCUSED, "");
        const std::string no = question_screen(zt::e2e::NO_FOCUSED, "");
        struct Step {
            const char* key;  // typed first, none for the first box
            std::string grid;
            std::string keys;
        };
        const Step steps[] = {
            {nullptr, zt::e2e::text_file(zt::e2e::WELCOME), WELCOME_KEYS},
            {"Enter", yes, "Enter: Yes; Esc F9 F10: Yes, not No; Tab: highlight No"},
            {"Tab", no, "Enter: No; Esc F9 F10: Yes, not No; Tab: highlight Yes"},
            {"Tab", yes, "Enter: Yes; Esc F9 F10: Yes, not No; Tab: highlight No"},
            {"Enter", zt::e2e::text_file(zt::e2e::CLOSING), "Enter: OK; Esc F9 F10: OK"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.keys);
            if (step.key) tmux.keys(step.key);
            ASSERT_TRUE(shows_grid(tmux, step.grid, shown, step.keys));
        }
        EXPECT_FALSE(has(tmux.capture(), "\xE2\xA0")) << "braille on the text display";
        tmux.keys("Enter");

        const fs::path rc = drive.root() / "rc.txt";
        ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
        EXPECT_EQ(zt::e2e::read_file_text(rc), "0\n");
        EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "err.txt"), "");
        EXPECT_EQ(drive.read(), zt::e2e::filer_and_memo().patched({0}));
        const std::vector<std::string> stty =
            words_of(zt::e2e::read_file_text(drive.root() / "stty.txt"));
        for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
            EXPECT_THAT(stty, ::testing::Contains(flag));
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), "SHELL-AFTER"); }));
        EXPECT_FALSE(has(tmux.capture(), "║")) << "the box left behind";
    }
}

TEST(EndToEndDisplays, TextDisplayShowsTheInputBoxWithItsHotKeys) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    for (int rows : {24, 25}) {
        SCOPED_TRACE("80 x " + std::to_string(rows));
        ScratchDrive drive;
        Tmux tmux(tmux_exe, drive.root());
        const std::string root = drive.root().string();
        // What it prints once the terminal is back stays in the pane.
        ASSERT_TRUE(tmux.start(std::string(INPUTBOX_EXE) + " --display text --drive-c '" + root +
                                   "' 2>'" + root + "/err.txt'; echo $? >'" + root +
                                   "/rc.txt'; sleep 60",
                               80, rows));
        // The field has the focus: Enter moves on, the captions' hot keys
        // are underlined.
        const std::string tail = "Esc F9: cancel, F10: OK; Tab: OK; Alt+O Alt+C: hot keys";
        ASSERT_TRUE(eventually([&] {
            return has(tmux.capture(), "Enter: to the buttons; " + tail);
        })) << tmux.capture();
        tmux.keys("Ada");
        tmux.keys("Left");
        ASSERT_TRUE(shows_grid(tmux, zt::e2e::text_file(zt::e2e::INPUT_WITH_CURSOR),
                               static_cast<size_t>(rows - 1), "Enter: to the buttons; " + tail));
        tmux.keys("Enter");  // to OK
        ASSERT_TRUE(eventually([&] {
            return has(tmux.capture(),
                       "Enter: OK; Esc F9: cancel, F10: OK; Tab: Cancel; Alt+O Alt+C");
        })) << tmux.capture();
        tmux.keys("Escape");

        ASSERT_TRUE(
            eventually([&] { return zt::e2e::read_file_text(drive.root() / "rc.txt") != ""; }));
        EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "rc.txt"), "0\n");
        EXPECT_TRUE(eventually([&] { return has(tmux.capture(), "text=\"Ada\" result=-2"); }));
        EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "err.txt"), "");
    }
}

TEST(EndToEndDisplays, DryRunSaysSoOnTheKeyLine) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    Tmux tmux(tmux_exe, drive.root());
    ASSERT_TRUE(tmux.start(terminal_command(drive, "--dry-run", "text"), 80, 24));
    // Cut to the line: the banner and what Enter, Esc and Tab do stay, each
    // in fewer words.
    for (const char* line :
         {" DRY RUN: nothing written; Enter: Proceed; Esc: Proceed, not Abort; Tab: Abort",
          " DRY RUN: nothing written; Enter: Abort; Esc: Proceed, not Abort; Tab: Proceed"}) {
        EXPECT_TRUE(eventually([&] { return pane_rows(tmux, 24)[23] == line; })) << tmux.capture();
        tmux.keys(std::string(line).ends_with("Abort") ? "Tab" : "Enter");
    }
    ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(drive.root() / "rc.txt") != ""; }));
    EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "rc.txt"), "2\n");
    EXPECT_EQ(drive.read(), three_apps().bytes());
}

// Keys typed ahead (a held Enter, a paste) answer the box on the screen
// and none after it: the rest arrived before the next box was shown and
// are dropped, which its key line and the end say. Keys typed within one
// box are all taken, however fast: Tab and Enter in one go decline.
TEST(EndToEndDisplays, KeysTypedAheadAnswerOnlyTheBoxOnTheScreen) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* display;
        int cols, rows;
        const char* dropped;  // the key line's start after the Enters
    };
    for (const Case& c : {Case{"text", 80, 24, " 3 keys typed ahead: not taken; Enter: Yes; "},
                          Case{"braille", 330, 55,
                               " 3 keys typed before this box showed: not taken; Enter: Yes; "}}) {
        SCOPED_TRACE(c.display);
        ScratchDrive drive;
        drive.write_appmgr(three_apps().bytes());
        const fs::path shots = drive.root() / "shots";
        Tmux tmux(tmux_exe, drive.root());
        ASSERT_TRUE(tmux.start(terminal_command(drive, "", c.display), c.cols, c.rows));
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), WELCOME_KEYS); }));
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
        // Whether the pane shows the n-th key wait's box, which asks about `name`.
        auto shows = [&](size_t n, const std::string& name) {
            if (std::string(c.display) == "text") return has(tmux.capture(), "'" + name + "'");
            std::optional<Rows> expected = screenshot(shots / shot_name(n));
            return expected && braille_pixels(tmux.capture_styled()) == expected;
        };

        tmux.tmux({"send-keys", "Enter", "Enter", "Enter", "Enter"});
        // The first answers the welcome box; the question about Filer waits.
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), c.dropped); })) << tmux.capture();
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
        EXPECT_EQ(count_pngs(shots), 2u) << "a key typed ahead answered a box never shown";
        EXPECT_TRUE(shows(2, "Filer"));
        EXPECT_EQ(drive.read(), three_apps().bytes());

        tmux.tmux({"send-keys", "Tab", "Enter"});  // No, for Filer
        ASSERT_TRUE(eventually([&] { return count_pngs(shots) >= 4; }));
        ASSERT_TRUE(eventually([&] { return shows(4, "Memo"); })) << tmux.capture();
        EXPECT_FALSE(has(tmux.capture(), "not taken"))
            << "the question about Memo came after a key";
        tmux.keys("Enter");  // Yes, for Memo
        ASSERT_TRUE(eventually([&] { return count_pngs(shots) >= 5; }));
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
        tmux.keys("Enter");  // the closing note

        const fs::path rc = drive.root() / "rc.txt";
        ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
        EXPECT_EQ(zt::e2e::read_file_text(rc), "0\n");
        EXPECT_EQ(drive.read(), three_apps().patched({1}));
        EXPECT_EQ(
            zt::e2e::boxes_shown(lines_of(zt::e2e::read_file_text(drive.root() / "trace.txt"))),
            (std::vector<std::string>{"welcome", "question:Filer", "question:Memo", "closing"}));
        EXPECT_EQ(zt::e2e::read_file_text(drive.root() / "err.txt"),
                  "zebfix: 3 keys typed before their box was shown went to no box\n");
    }
}

// A held Enter, about 30 a second, answers the box on the screen and no
// box after it: its repeats are dropped until the key is let go. After a
// pause, Tab then Enter within one box decline as ever, and a lone Esc typed
// while no box waits is dropped with the keys typed ahead.
TEST(EndToEndDisplays, AHeldKeyAnswersOneBox) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    const fs::path shots = drive.root() / "shots";
    Tmux tmux(tmux_exe, drive.root());
    ASSERT_TRUE(tmux.start(terminal_command(drive, "", "text"), 80, 24));
    ASSERT_TRUE(eventually([&] { return has(tmux.capture(), WELCOME_KEYS); }));
    ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));

    // Each press is a tmux command of its own; on a machine too loaded to
    // send them within the repeat's interval the key is not held at all.
    auto longest_gap = std::chrono::steady_clock::duration::zero();
    auto sent = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
        tmux.tmux({"send-keys", "Enter"});
        const auto now = std::chrono::steady_clock::now();
        if (i > 0) longest_gap = std::max(longest_gap, now - sent);
        sent = now;
        std::this_thread::sleep_for(33ms);
    }
    if (longest_gap >= zh::HELD_KEY_REPEAT - 33ms)
        GTEST_SKIP() << "the presses came "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(longest_gap).count()
                     << " ms apart: too loaded a machine to hold a key";
    ASSERT_TRUE(eventually([&] { return has(tmux.capture(), "'Filer'"); })) << tmux.capture();
    std::this_thread::sleep_for(3 * zh::HELD_KEY_REPEAT);
    ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
    EXPECT_EQ(count_pngs(shots), 2u) << "a held key's repeat answered another box";
    EXPECT_EQ(drive.read(), three_apps().bytes());

    tmux.tmux({"send-keys", "Tab", "Enter", "Escape"});  // No, for Filer; the Esc comes early
    ASSERT_TRUE(eventually([&] { return has(tmux.capture(), "'Memo'"); })) << tmux.capture();
    std::this_thread::sleep_for(3 * zh::HELD_KEY_REPEAT);
    ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
    EXPECT_TRUE(has(tmux.capture(), "'Memo'")) << "the Esc answered the question about Memo";
    tmux.keys("Enter");  // Yes, for Memo
    ASSERT_TRUE(eventually([&] { return count_pngs(shots) >= 5; }));
    tmux.keys("Enter");  // the closing note, a deliberate press after the one before

    const fs::path rc = drive.root() / "rc.txt";
    ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
    EXPECT_EQ(zt::e2e::read_file_text(rc), "0\n");
    EXPECT_EQ(drive.read(), three_apps().patched({1}));
    EXPECT_EQ(zt::e2e::boxes_shown(lines_of(zt::e2e::read_file_text(drive.root() / "trace.txt"))),
              (std::vector<std::string>{"welcome", "question:Filer", "question:Memo", "closing"}));
    // 29 repeats and the Esc: some came before the question showed, the
    // rest after it.
    const std::string err = zt::e2e::read_file_text(drive.root() / "err.txt");
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(
        err, counts,
        std::regex("^zebfix: ([0-9]+) keys? typed before their box was shown went to no box\n"
                   "zebfix: ([0-9]+) repeats? of a held key after it had answered a box went to "
                   "no box\n$")))
        << err;
    EXPECT_EQ(std::stoi(counts[1]) + std::stoi(counts[2]), 30) << err;
}

// Six Enters typed while the terminal cannot show the welcome box would
// have answered it and the boxes after it unseen; they go nowhere, and the
// box waits until the terminal is enlarged.
TEST(EndToEndDisplays, KeysTypedWhileTheBoxCannotShowAreNotTaken) {
    const std::string tmux_exe = zt::find_program("tmux");
    if (tmux_exe.empty()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* display;
        int cols, rows;  // too small, then enlarged
        int enlarged_cols, enlarged_rows;
        const char* line;     // while too small
        const char* counted;  // once six keys were typed
    };
    for (const Case& c :
         {Case{"text", 50, 15, 80, 24, "Enlarge to 55 x 19 cells; keys not taken",
               "Enlarge to 55 x 19 cells; keys not taken: 6"},
          Case{"braille", 80, 24, 330, 55,
               "Enlarge the terminal to 220 x 37 cells or use --display text; keys are not taken",
               "Use --display text or enlarge to 220 x 37 cells; keys not taken: 6"}}) {
        SCOPED_TRACE(c.display);
        ScratchDrive drive;
        drive.write_appmgr(three_apps().bytes());
        const fs::path shots = drive.root() / "shots";
        Tmux tmux(tmux_exe, drive.root());
        ASSERT_TRUE(tmux.start(terminal_command(drive, "", c.display), c.cols, c.rows));
        ASSERT_TRUE(eventually([&] { return count_pngs(shots) >= 1; }));
        ASSERT_TRUE(eventually([&] { return zebfix_waits_for_key_in(drive.root()); }));
        // The one line on the screen.
        std::vector<std::string> pane;
        ASSERT_TRUE(eventually([&] {
            pane = pane_rows(tmux, static_cast<size_t>(c.rows));
            return pane[0] == c.line;
        })) << pane[0];
        for (size_t row = 1; row < pane.size(); ++row) EXPECT_EQ(pane[row], "");

        for (int i = 0; i < 6; ++i) tmux.keys("Enter");
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), c.counted); })) << tmux.capture();
        tmux.tmux({"resize-window", "-x", std::to_string(c.enlarged_cols), "-y",
                   std::to_string(c.enlarged_rows)});
        // Shown at once, without a key, and still waiting; nothing of the
        // line before is left.
        ASSERT_TRUE(eventually([&] { return has(tmux.capture(), WELCOME_KEYS); }))
            << tmux.capture();
        EXPECT_FALSE(has(tmux.capture(), "nlarge")) << tmux.capture();
        if (std::string(c.display) == "braille") {
            std::optional<Rows> expected = screenshot(shots / shot_name(1));
            ASSERT_TRUE(expected);
            EXPECT_TRUE(
                eventually([&] { return braille_pixels(tmux.capture_styled()) == expected; }));
        } else {
            EXPECT_TRUE(has(tmux.capture(), "Welcome to ZEBFIX"));
        }
        EXPECT_EQ(count_pngs(shots), 1u) << "a key reached the welcome box";
        tmux.keys("Tab");
        ASSERT_TRUE(eventually([&] { return count_pngs(shots) >= 2; }));
        tmux.keys("Enter");  // Abort

        const fs::path rc = drive.root() / "rc.txt";
        ASSERT_TRUE(eventually([&] { return zt::e2e::read_file_text(rc) != ""; }));
        EXPECT_EQ(zt::e2e::read_file_text(rc), "2\n");
        EXPECT_EQ(drive.read(), three_apps().bytes());
        EXPECT_THAT(zt::e2e::read_file_text(drive.root() / "err.txt"),
                    HasSubstr("zebfix: the terminal had " + std::to_string(c.cols) + " x " +
                              std::to_string(c.rows) +
                              " cells, too few to show the box that waited for a key; the 6 keys "
                              "typed meanwhile went to no box\n"));
    }
}

// ---- The window under Xvfb --------------------------------------------------

// The X screen as Xvfb keeps it in its -fbdir file (XWD format, 32 bits a
// pixel), as 0xRRGGBB values.
struct XScreen {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::optional<XScreen> read_xwd(const fs::path& file) {
    std::string data = zt::e2e::read_file_text(file);
    auto word = [&](size_t index) -> uint32_t {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&data[index * 4]);
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    if (data.size() < 100) return std::nullopt;
    const uint32_t header_size = word(0), width = word(4), height = word(5), byte_order = word(7);
    const uint32_t bits_per_pixel = word(11), bytes_per_line = word(12), ncolors = word(19);
    if (bits_per_pixel != 32) return std::nullopt;
    const size_t start = header_size + size_t{ncolors} * 12;
    if (data.size() < start + size_t{bytes_per_line} * height) return std::nullopt;
    XScreen screen;
    screen.width = static_cast<int>(width);
    screen.height = static_cast<int>(height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(&data[start + y * bytes_per_line + x * 4]);
            uint32_t v = byte_order == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16))
                                         : ((p[1] << 16) | (p[2] << 8) | p[3]);
            screen.pixels.push_back(v & 0xFFFFFF);
        }
    }
    return screen;
}

// The handheld's screen as the window shows it at `scale`: the window is
// found as the box of pixels that are not the X root's black.
std::optional<Rows> window_pixels(const XScreen& x, int scale) {
    int left = x.width, top = x.height;
    for (int y = 0; y < x.height; ++y)
        for (int col = 0; col < x.width; ++col)
            if (x.at(col, y) != 0 && (col < left || y < top)) {
                left = std::min(left, col);
                top = std::min(top, y);
            }
    if (left + 640 * scale > x.width || top + 200 * scale > x.height) return std::nullopt;
    Rows rows(200, std::string(640, '.'));
    for (int y = 0; y < 200; ++y) {
        for (int col = 0; col < 640; ++col) {
            // Every window pixel of the cell must agree.
            bool first_dark = false;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    uint32_t v = x.at(left + col * scale + dx, top + y * scale + dy);
                    int luminance = ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF);
                    bool dark = luminance < 3 * 128;
                    if (dx == 0 && dy == 0)
                        first_dark = dark;
                    else if (dark != first_dark)
                        return std::nullopt;
                }
            }
            if (first_dark) rows[y][col] = '#';
        }
    }
    return rows;
}

// An X server of its own on a free display number, with its screen in a
// file under dir.
class Xvfb {
public:
    // Starts a screen of `size` (e.g. "1400x500"); the display name when it
    // accepts connections, else nothing with why in `error`.
    std::optional<std::string> start(const fs::path& dir, const std::string& size,
                                     std::string& error) {
        fbdir_ = dir / "fb";
        fs::create_directories(fbdir_);
        // Xvfb takes a free display number itself (under its lock files, so
        // parallel tests never clash) and writes it to standard output once
        // it accepts connections.
        const fs::path display_file = dir / "xvfb-display.txt";
        const fs::path server_err = dir / "xvfb-err.txt";
        if (!server_.start(xvfb_,
                           {"-displayfd", "1", "-screen", "0", size + "x24", "-fbdir",
                            fbdir_.string(), "-nolisten", "tcp", "-br", "-nocursor"},
                           {}, display_file.string(), server_err.string()))
            return std::nullopt;
        std::string number;
        eventually([&] {
            number = zt::e2e::read_file_text(display_file);
            return number.ends_with('\n') || server_.wait(0ms).has_value();
        });
        if (!number.ends_with('\n')) {
            error = "Xvfb did not start: " + zt::e2e::read_file_text(server_err);
            return std::nullopt;
        }
        display_ = ":" + number.substr(0, number.size() - 1);
        return display_;
    }
    bool installed() const { return !xvfb_.empty(); }
    std::optional<XScreen> screen() const { return read_xwd(fbdir_ / "Xvfb_screen0"); }

    // What xwininfo says of the top-level window whose title starts with
    // `title`: the line with its title, size and position ("...: ()
    // 1280x400+60+50  +60+50"); empty when there is none.
    std::string window_line(const std::string& title) const {
        const std::string xwininfo = zt::find_program("xwininfo");
        zt::ProcessOptions options;
        options.env["DISPLAY"] = display_;
        const std::string tree = zt::run_process(xwininfo, {"-root", "-children"}, options).out;
        for (const std::string& line : lines_of(tree))
            if (line.find("\"" + title) != std::string::npos) return line;
        return "";
    }

private:
    std::string xvfb_ = zt::find_program("Xvfb");
    zt::ChildProcess server_;
    fs::path fbdir_;
    std::string display_;
};

// zebfix in a window on an X display, its screenshots and error stream in
// the drive's folder.
struct WindowRun {
    fs::path shots;
    fs::path err;
    zt::ChildProcess zebfix;

    bool start(const std::string& display, const ScratchDrive& drive,
               std::vector<std::string> args) {
        shots = drive.root() / "shots";
        err = drive.root() / "err.txt";
        zt::ProcessOptions options;
        options.env["DISPLAY"] = display;
#ifdef ZEBFIX_SANITIZED
        // No leak check at this child's exit: with SDL2 loaded, its video
        // threads and the thread-local storage of the libraries it loaded
        // (Mesa, X, D-Bus) are still being torn down when LeakSanitizer
        // stops the process to scan it, and its tracer then crashes now and
        // then on a loaded machine ("Tracer caught signal 11"), ending the
        // run with the tracer's failure instead of the program's. Every
        // other run keeps the leak check, and the address and
        // undefined-behaviour checks stay on here.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.env["ASAN_OPTIONS"] =
            (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
#endif
        args.insert(args.end(), {"--display", "window", "--drive-c", drive.root().string(),
                                 "--screenshots", shots.string()});
        return zebfix.start(ZEBFIX_EXE, args, options, "", err.string());
    }
};

TEST(EndToEndDisplays, WindowShowsTheScreenUnderXvfb) {
    Xvfb xvfb;
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    std::string why;
    const std::optional<std::string> display = xvfb.start(drive.root(), "1400x500", why);
    ASSERT_TRUE(display) << why;

    // The script answers the welcome box and Filer; Memo waits in the window.
    WindowRun run;
    ASSERT_TRUE(run.start(*display, drive, {"--scale", "2", "--keys", "Enter Enter"}));
    ASSERT_TRUE(eventually([&] { return count_pngs(run.shots) >= 3; }))
        << zt::e2e::read_file_text(run.err);
    std::optional<Rows> expected = screenshot(run.shots / "0003.png");
    ASSERT_TRUE(expected);
    std::optional<Rows> seen;
    EXPECT_TRUE(eventually([&] {
        std::optional<XScreen> x = xvfb.screen();
        seen = x ? window_pixels(*x, 2) : std::nullopt;
        return seen == expected;
    })) << "the window does not show the question box";

    // SDL turns SIGTERM into the same quit event as closing the window.
    run.zebfix.send_signal(SIGTERM);
    std::optional<int> code = run.zebfix.wait(30s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 66);
    EXPECT_THAT(zt::e2e::read_file_text(run.err), HasSubstr("display was closed"));
    // Filer, answered before, stays patched; Memo is untouched.
    EXPECT_EQ(drive.read(), three_apps().patched({0}));
}

TEST(EndToEndDisplays, WindowTakesTheLargestScaleThatFitsAndNamesTheAnswerKeys) {
    if (zt::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (zt::find_program("xwininfo").empty()) GTEST_SKIP() << "xwininfo is not installed";
    struct Case {
        const char* size;
        const char* geometry;  // of the window's drawing area: size and position
        int scale;
    };
    // 2000 x 700 allows 3 times the screen (4 would be 2560 wide); 1300 x 900
    // only 2 by its width. The window is centred.
    for (const Case& c :
         {Case{"2000x700", "1920x600+40+50", 3}, Case{"1300x900", "1280x400+10+250", 2}}) {
        SCOPED_TRACE(c.size);
        Xvfb xvfb;
        ScratchDrive drive;
        drive.write_appmgr(three_apps().bytes());
        std::string why;
        const std::optional<std::string> display = xvfb.start(drive.root(), c.size, why);
        ASSERT_TRUE(display) << why;

        WindowRun run;
        ASSERT_TRUE(run.start(*display, drive, {}));
        ASSERT_TRUE(eventually([&] { return count_pngs(run.shots) >= 1; }));
        std::optional<Rows> expected = screenshot(run.shots / "0001.png");
        ASSERT_TRUE(expected);
        EXPECT_TRUE(eventually([&] {
            std::optional<XScreen> x = xvfb.screen();
            return x && window_pixels(*x, c.scale) == expected;
        })) << "the welcome box is not shown at scale "
            << c.scale;

        const std::string window = xvfb.window_line("zebfix");
        EXPECT_THAT(window, HasSubstr(std::string(c.geometry) + " "));
        EXPECT_THAT(window, HasSubstr("zebfix - HP 100LX - " + WELCOME_KEYS))
            << "the title names what the keys do in the box";

        run.zebfix.send_signal(SIGTERM);
        ASSERT_TRUE(run.zebfix.wait(30s));
        // Only the machine's own line; nothing from SDL or the libraries below it.
        EXPECT_EQ(zt::e2e::read_file_text(run.err),
                  "zebfix: the display was closed; ending the program\nzebfix: " +
                      drive.appmgr().string() +
                      " was not changed; no backup was kept, since nothing was written to it\n");
    }
}

// Gives zebfix's window the keyboard, once xdotool finds it (a moment
// after its title shows, on a loaded machine).
bool focus_window(const std::string& xdotool, const zt::ProcessOptions& options) {
    std::string window;
    if (!eventually([&] {
            window = zt::run_process(xdotool, {"search", "--name", "zebfix"}, options).out;
            return !window.empty();
        }))
        return false;
    return zt::run_process(xdotool, {"windowfocus", window.substr(0, window.find('\n'))}, options)
               .exit_code == 0;
}

// Enters pressed in one go in the window answer the welcome box only: the
// others came before the question was presented, and are dropped.
TEST(EndToEndDisplays, WindowTakesOnlyKeysPressedOnceTheBoxShows) {
    Xvfb xvfb;
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string xdotool = zt::find_program("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    std::string why;
    const std::optional<std::string> display = xvfb.start(drive.root(), "1400x500", why);
    ASSERT_TRUE(display) << why;
    WindowRun run;
    ASSERT_TRUE(run.start(*display, drive, {"--scale", "2"}));
    ASSERT_TRUE(eventually([&] { return !xvfb.window_line("zebfix - HP 100LX - Enter").empty(); }));
    std::optional<Rows> welcome;
    ASSERT_TRUE(eventually([&] {
        welcome = screenshot(run.shots / "0001.png");
        std::optional<XScreen> x = xvfb.screen();
        return welcome && x && window_pixels(*x, 2) == welcome;
    }));

    zt::ProcessOptions options;
    options.env["DISPLAY"] = *display;
    ASSERT_TRUE(focus_window(xdotool, options));
    // Pressed while zebfix is stopped, the four come to it at once, as a
    // held key's repeats come to a busy program.
    run.zebfix.send_signal(SIGSTOP);
    zt::run_process(xdotool, {"key", "--delay", "0", "Return", "Return", "Return", "Return"},
                    options);
    std::this_thread::sleep_for(100ms);  // for the X server to send them on
    run.zebfix.send_signal(SIGCONT);
    // The first answers the welcome box; the question about Filer waits and
    // says that keys were not taken.
    EXPECT_TRUE(eventually([&] {
        return !xvfb.window_line(
                        "zebfix - HP 100LX - 3 keys typed before this box showed: not "
                        "taken; Enter: Yes")
                    .empty();
    })) << xvfb.window_line("zebfix");
    EXPECT_FALSE(run.zebfix.wait(200ms)) << "the run went on to its end";
    EXPECT_EQ(count_pngs(run.shots), 2u);

    run.zebfix.send_signal(SIGTERM);
    ASSERT_TRUE(run.zebfix.wait(30s));
    EXPECT_EQ(drive.read(), three_apps().bytes());
    EXPECT_THAT(zt::e2e::read_file_text(run.err),
                HasSubstr("zebfix: 3 keys typed before their box was shown went to no box\n"));
}

// Where the button captioned `caption` stands on the screen once the key
// script `keys` has been answered, read from the text requests of a run
// without a display: the start of the caption's last drawing.
std::optional<std::pair<int, int>> caption_at(const DataFile& data, const std::string& keys,
                                              const std::string& caption) {
    ScratchDrive drive;
    drive.write_appmgr(data.bytes());
    const fs::path trace = drive.root() / "trace.txt";
    zt::run_process(ZEBFIX_EXE, {"--display", "none", "--drive-c", drive.root().string(), "--keys",
                                 keys, "--trace", trace.string(), "--no-backup"});
    std::optional<std::pair<int, int>> at;
    for (const std::string& line : lines_of(zt::e2e::read_file_text(trace))) {
        const size_t text = line.find("TEXT=\"");
        if (!line.starts_with("INT=5F AX=0F") || text == std::string::npos) continue;
        const std::string drawn = line.substr(text + 6, line.size() - text - 7);
        if (drawn.find_first_not_of(' ') == std::string::npos ||
            drawn.substr(drawn.find_first_not_of(' '), caption.size()) != caption)
            continue;
        const int x = std::stoi(line.substr(line.find("CX=") + 3, 4), nullptr, 16);
        const int y = std::stoi(line.substr(line.find("DX=") + 3, 4), nullptr, 16);
        at = {x + 8 * static_cast<int>(drawn.find_first_not_of(' ')), y};
    }
    return at;
}

// The key words the program read, from a trace.
std::vector<uint16_t> keys_read(const std::string& trace) {
    std::vector<uint16_t> keys;
    for (const std::string& line : lines_of(trace))
        if (line.starts_with("INT=16 AX=1000") && line.find("-> AX=") != std::string::npos)
            keys.push_back(static_cast<uint16_t>(
                std::stoi(line.substr(line.find("-> AX=") + 6, 4), nullptr, 16)));
    return keys;
}

// A click on a button drawn in the window answers it: No for Filer is
// highlighted with Tab and pressed with Enter, and the trace reads those
// keys as any typed keys.
TEST(EndToEndDisplays, WindowAnswersAClickOnADrawnButton) {
    Xvfb xvfb;
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string xdotool = zt::find_program("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    // Each box after the welcome box: the keys that answer the boxes before
    // it, the button clicked, and the screenshot of the box (one a key wait:
    // No's Tab makes one more).
    struct Click {
        const char* before;
        const char* caption;
        size_t shot;
    };
    const Click clicks[] = {
        {"Enter", "No", 2}, {"Enter Tab Enter", "Yes", 4}, {"Enter Tab Enter Enter", "OK", 5}};
    std::vector<std::pair<int, int>> places;
    for (const Click& click : clicks) {
        const auto at = caption_at(three_apps(), click.before, click.caption);
        ASSERT_TRUE(at) << click.caption << " is not drawn after " << click.before;
        places.push_back(*at);
    }

    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    std::string why;
    const std::optional<std::string> display = xvfb.start(drive.root(), "1400x500", why);
    ASSERT_TRUE(display) << why;
    WindowRun run;
    const fs::path trace = drive.root() / "trace.txt";
    ASSERT_TRUE(
        run.start(*display, drive, {"--scale", "2", "--keys", "Enter", "--trace", trace.string()}));
    zt::ProcessOptions options;
    options.env["DISPLAY"] = *display;
    std::string window;
    ASSERT_TRUE(eventually([&] {
        window = zt::run_process(xdotool, {"search", "--name", "zebfix"}, options).out;
        return !window.empty();
    }));
    window = window.substr(0, window.find('\n'));

    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(clicks[i].caption);
        // The box shows in the window before it is clicked.
        std::optional<Rows> expected;
        ASSERT_TRUE(eventually([&] {
            expected = screenshot(run.shots / shot_name(clicks[i].shot));
            std::optional<XScreen> x = xvfb.screen();
            return expected && x && window_pixels(*x, 2) == expected;
        })) << zt::e2e::read_file_text(run.err);
        // Inside the caption's first character, in window pixels.
        const auto [x, y] = places[i];
        zt::run_process(xdotool,
                        {"mousemove", "--window", window, std::to_string(2 * (x + 3)),
                         std::to_string(2 * (y + 4)), "click", "1"},
                        options);
    }
    std::optional<int> code = run.zebfix.wait(30s);
    ASSERT_TRUE(code) << "the closing note was not answered";
    EXPECT_EQ(*code, 0) << zt::e2e::read_file_text(run.err);
    EXPECT_EQ(drive.read(), three_apps().patched({1}));
    const uint16_t tab = zm::key_word_for_name("Tab"), enter = zm::key_word_for_name("Enter");
    EXPECT_EQ(keys_read(zt::e2e::read_file_text(trace)),
              (std::vector<uint16_t>{enter, tab, enter, enter, enter}));
}

// Return held in the window, about 30 a second, answers the welcome box
// only; once it is let go, a press after a pause answers the question.
TEST(EndToEndDisplays, WindowTakesAHeldKeyForOneBox) {
    Xvfb xvfb;
    if (!xvfb.installed()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string xdotool = zt::find_program("xdotool");
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    std::string why;
    const std::optional<std::string> display = xvfb.start(drive.root(), "1400x500", why);
    ASSERT_TRUE(display) << why;
    WindowRun run;
    ASSERT_TRUE(run.start(*display, drive, {"--scale", "2"}));
    ASSERT_TRUE(eventually([&] { return !xvfb.window_line("zebfix - HP 100LX - Enter").empty(); }));
    zt::ProcessOptions options;
    options.env["DISPLAY"] = *display;
    ASSERT_TRUE(focus_window(xdotool, options));

    std::vector<std::string> held = {"key", "--delay", "33"};
    held.insert(held.end(), 30, "Return");
    zt::run_process(xdotool, held, options);
    ASSERT_TRUE(eventually([&] { return count_pngs(run.shots) >= 2; }));
    std::this_thread::sleep_for(3 * zh::HELD_KEY_REPEAT);
    EXPECT_EQ(count_pngs(run.shots), 2u) << "a held key's repeat answered another box";
    EXPECT_FALSE(xvfb.window_line("zebfix - HP 100LX - Enter: Yes").empty())
        << xvfb.window_line("zebfix");
    EXPECT_EQ(drive.read(), three_apps().bytes());

    zt::run_process(xdotool, {"key", "Return"}, options);  // Yes, for Filer
    ASSERT_TRUE(eventually([&] { return count_pngs(run.shots) >= 3; }));
    run.zebfix.send_signal(SIGTERM);
    ASSERT_TRUE(run.zebfix.wait(30s));
    EXPECT_EQ(drive.read(), three_apps().patched({0}));
    EXPECT_THAT(zt::e2e::read_file_text(run.err),
                HasSubstr(" of a held key after it had answered a box went to no box\n"));
}

TEST(EndToEndDisplays, WindowThatCannotOpenSaysWhyInOneLine) {
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    zt::ProcessOptions options;
    // Servers that are not there; without XDG_RUNTIME_DIR libwayland
    // complains on the error stream by itself.
    options.env["DISPLAY"] = ":64999";
    options.env["WAYLAND_DISPLAY"] = "zebfix-no-such-server";
    options.env["XDG_RUNTIME_DIR"] = std::nullopt;
    zt::ProcessResult r = zt::run_process(
        ZEBFIX_EXE, {"--display", "window", "--drive-c", drive.root().string()}, options);
    EXPECT_EQ(r.exit_code, 70);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("DISPLAY=:64999"));
    EXPECT_THAT(r.err, HasSubstr("try --display text, or --display braille"));
    EXPECT_EQ(drive.read(), three_apps().bytes());
}

// SDL2 is loaded only when a window opens; where it cannot be loaded, the
// window display says so in one line, and the file is not touched.
TEST(EndToEndDisplays, WindowWithoutALoadableSdlSaysWhyInOneLine) {
    ScratchDrive drive;
    drive.write_appmgr(three_apps().bytes());
    const std::filesystem::path libraries = drive.root() / "lib";
    std::filesystem::create_directories(libraries);
    std::ofstream(libraries / "libSDL2-2.0.so.0") << "not a library";
    zt::ProcessOptions options;
    options.env["DISPLAY"] = ":64999";
    options.env["LD_LIBRARY_PATH"] = libraries.string();
    zt::ProcessResult r = zt::run_process(
        ZEBFIX_EXE, {"--display", "window", "--drive-c", drive.root().string()}, options);
    EXPECT_EQ(r.exit_code, 70);
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_THAT(r.err, HasSubstr("cannot load SDL2"));
    EXPECT_EQ(drive.read(), three_apps().bytes());
}

}  // namespace
