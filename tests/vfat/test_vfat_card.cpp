// The owner's card under the kernel's own vfat driver. FAT12 and FAT16
// images are made on the host with mkfs.fat and filled with mtools; a small
// virtual machine (qemu in software emulation, Debian's cloud kernel, a
// busybox initramfs holding this build's zebfix) mounts them with vfat and
// runs zebfix on them; afterwards the host reads every file back with
// mtools and checks each image with fsck.fat. One boot runs every case.
// Skipped with a message where qemu cannot run or the kernel is not there
// (scripts/install-deps.sh test fetches it); ZEBFIX_VFAT_REQUIRED=1 makes
// that a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_data.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zt::e2e::DataFile;
using zt::e2e::FileTree;
using zt::e2e::ScratchDrive;

// A card as the guest mounts it.
struct Card {
    std::string name;  // its image, and its mount point /mnt/NAME
    int fat_bits;
    int size_kib;
    std::string device;  // in the guest; /dev/vda holds the results
    std::string mount_options;
    std::string user;  // who runs zebfix on it: root, or owner (uid 1000)
};

const Card kCards[] = {
    // The kernel's defaults, as a plain `mount -t vfat` gives them.
    {.name = "fat12",
     .fat_bits = 12,
     .size_kib = 2048,
     .device = "/dev/vdb",
     .mount_options = "defaults",
     .user = "root"},
    // As a desktop's automounter mounts a card for its user, who runs zebfix.
    {.name = "fat16",
     .fat_bits = 16,
     .size_kib = 16384,
     .device = "/dev/vdc",
     .mount_options = "uid=1000,gid=1000,shortname=mixed,utf8=1,showexec,flush",
     .user = "owner"},
};

const DataFile kTwoUncloseable =
    DataFile().app("Filer", 0x0019).app("Memo", 0x0001).app("Lotus", 0x0011);

// What a run may leave beside the data file.
enum class Backup {
    made,      // it patched: one copy of the old bytes
    optional,  // it changed nothing: no copy, or one of the old bytes
    none,      // a dry run: nothing
};

// One zebfix run, in a folder of its own on each card.
struct CardCase {
    std::string folder;
    std::string what;
    std::string data;  // the data file, from the folder
    // Given after --display none; "{}" stands for the folder in the guest.
    std::vector<std::string> args;
    DataFile file;
    std::vector<int> patched;  // the records cleared
    Backup backup;
    std::string says;  // on its standard output or error
    int status = 0;
    // Beside the data file, an older backup of other bytes under this name.
    std::string old_backup = {};
};

const CardCase kCases[] = {
    {.folder = "keys",
     .what = "answers from a key script: Proceed, Yes, No, OK",
     .data = "_DAT/APPMGR.DAT",
     .args = {"--drive-c", "{}", "--keys", "Enter Enter Tab Enter Enter"},
     .file = kTwoUncloseable,
     .patched = {0},
     .backup = Backup::made,
     .says = "1 made closeable, 1 left uncloseable"},
    {.folder = "yes",
     .what = "--yes",
     .data = "_DAT/APPMGR.DAT",
     .args = {"--drive-c", "{}", "--yes"},
     .file = kTwoUncloseable,
     .patched = {0, 2},
     .backup = Backup::made,
     .says = "2 made closeable"},
    {.folder = "lower",
     .what = "--yes, the folder and the file named in lower case",
     .data = "_dat/appmgr.dat",
     .args = {"--drive-c", "{}", "--yes"},
     .file = kTwoUncloseable,
     .patched = {0, 2},
     .backup = Backup::made,
     .says = "2 made closeable"},
    {.folder = "abort",
     .what = "Abort in the welcome box",
     .data = "_DAT/APPMGR.DAT",
     .args = {"--drive-c", "{}", "--keys", "Tab Enter"},
     .file = kTwoUncloseable,
     .patched = {},
     .backup = Backup::optional,
     .says = "User abort",
     .status = 2},
    {.folder = "taken",
     .what = "--yes beside an older backup named in lower case, which FAT takes as the same name",
     .data = "_DAT/APPMGR.DAT",
     .args = {"--drive-c", "{}", "--yes"},
     .file = kTwoUncloseable,
     .patched = {0, 2},
     .backup = Backup::made,
     .says = "2 made closeable",
     .old_backup = "appmgr.bak"},
    {.folder = "dry",
     .what = "--dry-run",
     .data = "_DAT/APPMGR.DAT",
     .args = {"--drive-c", "{}", "--yes", "--dry-run"},
     .file = kTwoUncloseable,
     .patched = {},
     .backup = Backup::none,
     .says = "Nothing was written"},
    {.folder = "file",
     .what = "--file, a lone copy",
     .data = "Copy.dat",
     .args = {"--file", "{}/Copy.dat", "--yes"},
     .file = kTwoUncloseable,
     .patched = {0, 2},
     .backup = Backup::made,
     .says = "2 made closeable"},
    {.folder = "none",
     .what = "--yes on a file with no uncloseable record",
     .data = "_DAT/APPMGR.DAT",
     .args = {"--drive-c", "{}", "--yes"},
     .file = DataFile().app("Filer", 0x0009).app("Memo", 0x0001),
     .patched = {},
     .backup = Backup::optional,
     .says = "0 records uncloseable"},
};

// Another of the owner's files beside each data file, which no run may
// touch, and one at the card's top.
const std::vector<uint8_t> kNeighbourBytes = {'A', 'D', 'B', 0, 1, 2, 3, 0xFF};
const std::vector<uint8_t> kTopBytes = {'c', 'a', 'r', 'd', '\r', '\n'};

// Every file on the cards starts with this modification time (2020-01-01
// 12:00 UTC, an even second as FAT keeps them), so that a file rewritten in
// the guest shows even when its bytes did not change.
constexpr time_t kCardFileTime = 1577880000;

std::string tool_path(const std::string& name) {
    const std::string found = zt::find_program(name);
    if (!found.empty()) return found;
    for (const char* dir : {"/usr/sbin/", "/sbin/"})
        if (fs::exists(dir + name)) return dir + name;
    return {};
}

// The unpacked kernel package that scripts/install-deps.sh test leaves in
// the user's cache (ZEBFIX_VFAT_KERNEL names another).
fs::path kernel_root() {
    if (const char* given = std::getenv("ZEBFIX_VFAT_KERNEL"); given && *given) return given;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache) return fs::path(cache) / "zebfix/vfat-kernel/root";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return home ? fs::path(home) / ".cache/zebfix/vfat-kernel/root" : fs::path();
}

fs::path kernel_image(const fs::path& root) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / "boot", ec))
        if (entry.path().filename().string().rfind("vmlinuz-", 0) == 0) return entry.path();
    return {};
}

struct Prerequisites {
    std::map<std::string, std::string> tools;
    fs::path kernel_tree;
    fs::path kernel;
    std::string missing;  // why the test cannot run here
};

Prerequisites find_prerequisites() {
    Prerequisites found;
    for (const char* tool :
         {"qemu-system-x86_64", "mkfs.fat", "fsck.fat", "mcopy", "busybox", "cpio", "tar"}) {
        found.tools[tool] = tool_path(tool);
        if (found.tools[tool].empty()) {
            found.missing = std::string("no ") + tool;
            found.missing += " (scripts/install-deps.sh test installs it)";
            return found;
        }
    }
    found.kernel_tree = kernel_root();
    found.kernel = kernel_image(found.kernel_tree);
    if (found.kernel.empty())
        found.missing = "no kernel in " + (found.kernel_tree / "boot").string() +
                        " (scripts/install-deps.sh test fetches Debian's cloud kernel there)";
    return found;
}

bool required() {
    const char* value = std::getenv("ZEBFIX_VFAT_REQUIRED");
    return value && std::string(value) == "1";
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void write_file(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const timespec times[2] = {{kCardFileTime, 0}, {kCardFileTime, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

std::string text_of(const fs::path& file) { return zt::e2e::read_file_text(file); }

std::string last_lines(const std::string& text, int count) {
    size_t at = text.size();
    for (int n = 0; n <= count && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

std::string case_name(const Card& card, const CardCase& c) { return card.name + "-" + c.folder; }

// The guest's lines: each card mounted, then each case run.
std::string guest_script() {
    std::ostringstream script;
    for (const Card& card : kCards)
        script << "card " << card.device << " /mnt/" << card.name << " "
               << shell_quoted(card.mount_options) << "\n";
    for (const Card& card : kCards) {
        script << "as " << card.user << "\n";
        for (const CardCase& c : kCases) {
            script << "run " << case_name(card, c) << " --display none";
            for (std::string arg : c.args) {
                if (const size_t at = arg.find("{}"); at != std::string::npos)
                    arg.replace(at, 2, "/mnt/" + card.name + "/" + c.folder);
                script << " " << shell_quoted(arg);
            }
            script << "\n";
        }
    }
    return script.str();
}

// Every file of an image as mtools reads it, and each file's time.
struct CardFiles {
    FileTree tree;  // relative path -> bytes; "name/" for a folder
    std::map<std::string, fs::file_time_type> times;
};

CardFiles read_card(const std::string& mcopy, const fs::path& image, const fs::path& into) {
    fs::remove_all(into);
    fs::create_directories(into);
    const zt::ProcessResult copy =
        zt::run_process(mcopy, {"-i", image.string(), "-s", "-m", "-n", "::", into.string() + "/"});
    EXPECT_EQ(copy.exit_code, 0) << "mcopy out of " << image << ": " << copy.err;
    CardFiles files{zt::e2e::files_of(into), {}};
    for (const auto& [name, bytes] : files.tree)
        if (name.back() != '/') files.times[name] = fs::last_write_time(into / name);
    return files;
}

// Equal bytes, or where they first differ.
testing::AssertionResult same_bytes(const std::vector<uint8_t>& got,
                                    const std::vector<uint8_t>& wanted) {
    if (got == wanted) return testing::AssertionSuccess();
    if (got.size() != wanted.size())
        return testing::AssertionFailure()
               << got.size() << " bytes where " << wanted.size() << " were due";
    size_t at = 0;
    while (got[at] == wanted[at]) ++at;
    return testing::AssertionFailure()
           << "byte " << at << " is " << int{got[at]} << ", not " << int{wanted[at]};
}

bool within_folder(const std::string& path, const std::string& folder) {
    return path.rfind(folder + "/", 0) == 0;
}

// What the owner sees in a case's folder afterwards: the data file as the
// run should leave it, and no other file changed or lost. A backup is a new
// file beside the data file with its original bytes and time; a run that
// changed nothing leaves the data file's time too.
void check_case(const CardCase& c, const CardFiles& before, const CardFiles& after) {
    const std::string data = c.folder + "/" + c.data;
    const std::vector<uint8_t> original = c.file.bytes();
    ASSERT_TRUE(after.tree.count(data)) << data << " is gone";
    EXPECT_TRUE(
        same_bytes(after.tree.at(data), c.patched.empty() ? original : c.file.patched(c.patched)))
        << data;
    std::vector<std::string> added;
    for (const auto& [name, bytes] : after.tree) {
        if (!within_folder(name, c.folder)) continue;
        if (!before.tree.count(name)) {
            added.push_back(name);
        } else if (name != data) {
            EXPECT_TRUE(same_bytes(bytes, before.tree.at(name))) << name << " changed";
        }
    }
    for (const auto& [name, bytes] : before.tree) {
        if (within_folder(name, c.folder)) {
            EXPECT_TRUE(after.tree.count(name)) << name << " was lost";
        }
    }
    const size_t most = c.backup == Backup::none ? 0 : 1;
    const size_t least = c.backup == Backup::made ? 1 : 0;
    EXPECT_LE(added.size(), most) << "new files: " << testing::PrintToString(added);
    EXPECT_GE(added.size(), least) << "no backup";
    if (c.patched.empty()) {
        EXPECT_TRUE(after.times.at(data) == before.times.at(data))
            << data << " was written to in a run that changed nothing";
    }
    for (const std::string& name : added) {
        SCOPED_TRACE("the backup " + name);
        EXPECT_EQ(fs::path(name).parent_path(), fs::path(data).parent_path());
        EXPECT_TRUE(same_bytes(after.tree.at(name), original));
        // FAT keeps times to two seconds.
        const auto apart = std::chrono::duration_cast<std::chrono::seconds>(after.times.at(name) -
                                                                            before.times.at(data));
        EXPECT_LE(std::chrono::abs(apart).count(), 2) << "seconds from the data file's time";
    }
}

// The files outside every case's folder.
FileTree outside_the_cases(const FileTree& tree) {
    FileTree rest;
    for (const auto& [path, bytes] : tree) {
        bool in_case = false;
        for (const CardCase& c : kCases)
            in_case = in_case || within_folder(path, c.folder) || path == c.folder + "/";
        if (!in_case) rest[path] = bytes;
    }
    return rest;
}

struct Boot {
    zt::ProcessResult machine;  // qemu's own
    std::string console;        // the guest's serial console
    double seconds;
};

// One boot of the guest with the results disk first (/dev/vda), then the
// cards in order. The guest writes its results onto that disk as a tar
// archive and ends qemu with its reboot.
Boot boot_guest(const Prerequisites& prerequisites, const fs::path& initramfs,
                const fs::path& results_disk, const std::vector<fs::path>& cards) {
    std::ofstream(results_disk).close();
    fs::resize_file(results_disk, 4 << 20);
    const fs::path console = results_disk.parent_path() / "console.log";
    // clang-format off
    std::vector<std::string> qemu = {
        "-machine", "pc", "-accel", "tcg", "-m", "256", "-smp", "1",
        "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
        "-serial", "file:" + console.string(),
        "-kernel", prerequisites.kernel.string(),
        "-initrd", initramfs.string(),
        "-append", "console=ttyS0 panic=-1 quiet",
    };
    // clang-format on
    std::vector<fs::path> disks = {results_disk};
    disks.insert(disks.end(), cards.begin(), cards.end());
    for (const fs::path& disk : disks) {
        qemu.push_back("-drive");
        qemu.push_back("file=" + disk.string() + ",format=raw,if=virtio");
    }
    zt::ProcessOptions bounded;
    bounded.timeout = std::chrono::seconds(200);
    const auto started = std::chrono::steady_clock::now();
    Boot boot;
    boot.machine = zt::run_process(prerequisites.tools.at("qemu-system-x86_64"), qemu, bounded);
    boot.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    boot.console = text_of(console);
    return boot;
}

TEST(VfatCard, ZebfixOnFat12AndFat16UnderTheKernelsVfat) {
    const Prerequisites prerequisites = find_prerequisites();
    if (!prerequisites.missing.empty()) {
        if (required()) FAIL() << prerequisites.missing << " (ZEBFIX_VFAT_REQUIRED=1)";
        GTEST_SKIP() << prerequisites.missing;
    }
    const auto tool = [&](const char* name) { return prerequisites.tools.at(name); };
    ScratchDrive work;
    const fs::path root = work.root();
    const auto image_of = [&](const Card& card) { return root / (card.name + ".img"); };

    // The cards, made and filled on the host, and read back as they start.
    std::map<std::string, CardFiles> before;
    for (const Card& card : kCards) {
        const fs::path tree = root / ("tree-" + card.name);
        for (const CardCase& c : kCases) {
            const fs::path data = tree / c.folder / c.data;
            write_file(data, c.file.bytes());
            write_file(data.parent_path() / "APPT.ADB", kNeighbourBytes);
            if (!c.old_backup.empty())
                write_file(data.parent_path() / c.old_backup, kTwoUncloseable.patched({0}));
        }
        write_file(tree / "README.TXT", kTopBytes);
        const zt::ProcessResult made = zt::run_process(
            VFAT_DIR "/make-card.sh", {image_of(card).string(), std::to_string(card.fat_bits),
                                       std::to_string(card.size_kib), tree.string()});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        before[card.name] = read_card(tool("mcopy"), image_of(card), root / ("was-" + card.name));
    }

    const fs::path cases = root / "cases.sh";
    std::ofstream(cases) << guest_script();
    const fs::path initramfs = root / "initramfs.gz";
    const zt::ProcessResult packed = zt::run_process(
        VFAT_DIR "/make-initramfs.sh", {prerequisites.kernel_tree.string(), ZEBFIX_EXE,
                                        VFAT_DIR "/init", cases.string(), initramfs.string()});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;

    const fs::path results_disk = root / "results.img";
    std::vector<fs::path> cards;
    for (const Card& card : kCards) cards.push_back(image_of(card));
    const Boot boot = boot_guest(prerequisites, initramfs, results_disk, cards);
    const zt::ProcessResult& machine = boot.machine;
    const std::string& console_text = boot.console;
    if (machine.exit_code != 0 && console_text.empty()) {
        const std::string why =
            "qemu cannot run here (exit " + std::to_string(machine.exit_code) + "): " + machine.err;
        if (required()) FAIL() << why << " (ZEBFIX_VFAT_REQUIRED=1)";
        GTEST_SKIP() << why;
    }
    std::cout << "the virtual machine ran for " << boot.seconds << " s\n";
    ASSERT_FALSE(machine.timed_out) << "the guest did not power off; its console ends:\n"
                                    << last_lines(console_text, 30);
    const fs::path results = root / "results";
    fs::create_directories(results);
    const zt::ProcessResult unpacked =
        zt::run_process(tool("tar"), {"-xf", results_disk.string(), "-C", results.string()});
    ASSERT_EQ(text_of(results / "end"), "done\n")
        << "the guest did not run every case (" << unpacked.err << "); its console ends:\n"
        << last_lines(console_text, 30);

    // Both cards were mounted with vfat and unmounted cleanly, and vfat
    // found nothing to complain about.
    const std::string mounts = text_of(results / "mounts");
    const std::string unmounts = text_of(results / "umount");
    for (const Card& card : kCards) {
        EXPECT_NE(mounts.find(card.device + " /mnt/" + card.name + " vfat "), std::string::npos)
            << mounts;
        EXPECT_NE(unmounts.find("/mnt/" + card.name + " 0\n"), std::string::npos) << unmounts;
    }
    const std::string kernel_log = text_of(results / "dmesg");
    EXPECT_EQ(kernel_log.find("FAT-fs"), std::string::npos) << kernel_log;

    for (const Card& card : kCards) {
        SCOPED_TRACE(card.name);
        const zt::ProcessResult fsck =
            zt::run_process(tool("fsck.fat"), {"-n", image_of(card).string()});
        EXPECT_EQ(fsck.exit_code, 0) << fsck.out << fsck.err;
        const CardFiles after =
            read_card(tool("mcopy"), image_of(card), root / ("now-" + card.name));
        const CardFiles& was = before.at(card.name);
        for (const CardCase& c : kCases) {
            SCOPED_TRACE(c.folder + ": " + c.what);
            const std::string name = case_name(card, c);
            const std::string out = text_of(results / (name + ".out"));
            const std::string err = text_of(results / (name + ".err"));
            EXPECT_EQ(text_of(results / (name + ".status")), std::to_string(c.status) + "\n")
                << out << err;
            EXPECT_NE((out + err).find(c.says), std::string::npos) << out << err;
            check_case(c, was, after);
        }
        // Outside the cases' folders nothing changed, came or went.
        EXPECT_EQ(outside_the_cases(after.tree), outside_the_cases(was.tree));
    }
}

}  // namespace
