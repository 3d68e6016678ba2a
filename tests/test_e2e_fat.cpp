// The palmtop's own media read on the PC: a FAT16 image (mkfs.vfat) mounted
// through fusefat and an exFAT image (mkfs.exfat) on a loop device mounted
// through exfat-fuse. Neither keeps permission bits, hard links or a rename
// that never replaces; each run still makes its backup whole, beside the
// file, under a name that no other backup has in any case. Skipped with a
// message where the machine cannot make or mount the images.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"
#include "support/terminal_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using zt::e2e::filer_and_memo;
using zt::e2e::ScratchDrive;

// An image made and mounted for one test, unmounted when dropped.
class MountedMedium {
public:
    enum class Kind { fat16, exfat };

    // Every early return leaves mounted_ false and a reason in why_not_, so a machine that cannot
    // mount the image leads to a skip message and not to a failed test. The steps build on each
    // other: the image, its file system, for exFAT the loop device, and then the mount.
    explicit MountedMedium(Kind kind) {
        // Asked first, since both drivers go through FUSE: without read and write access to the
        // device no mount can work, and no image need be made.
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            why_not_ = "/dev/fuse cannot be opened here";
            return;
        }
        const fs::path image = scratch_.root() / "card.img";
        mount_point_ = scratch_.root() / "card";
        fs::create_directory(mount_point_);
        // resize_file needs a file that exists, so an empty one is created and closed first.
        std::ofstream(image).close();
        // 16 << 20 is 16777216 bytes, or 16 MiB; the file grows from nothing and reads as zeros
        // until mkfs writes to it.
        fs::resize_file(image, 16 << 20);
        const bool fat = kind == Kind::fat16;
        // The tools are looked up before any of them runs, so the skip message can name the
        // missing one instead of reporting a failed command.
        const std::vector<std::string> tools =
            fat ? std::vector<std::string>{"mkfs.vfat", "fusefat"}
                : std::vector<std::string>{"mkfs.exfat", "losetup", "mount.exfat-fuse"};
        for (const std::string& tool : tools) {
            // The sbin folders are often not on an ordinary user's PATH, so a tool counts as
            // missing only when it is in neither of them and find_program does not find it either.
            if (zt::find_program(tool).empty() && !fs::exists("/usr/sbin/" + tool) &&
                !fs::exists("/sbin/" + tool)) {
                why_not_ = "no " + tool + " (scripts/install-deps.sh test installs it)";
                return;
            }
        }
        // "-F 16" fixes the width of the FAT entries; without it mkfs.vfat picks one by the size
        // of the image.
        if (!run(fat ? "mkfs.vfat" : "mkfs.exfat",
                 fat ? std::vector<std::string>{"-F", "16", image.string()}
                     : std::vector<std::string>{image.string()}))
            return;
        if (fat) {
            if (!run("fusefat", {"-o", "rw+", image.string(), mount_point_.string()})) return;
        } else {
            // "-f" takes the first free loop device and "--show" prints its name, which is the
            // only way to learn here which device was taken.
            const zt::ProcessResult loop =
                zt::run_process(tool_path("losetup"), {"-f", "--show", image.string()});
            if (loop.exit_code != 0) {
                why_not_ = "losetup cannot attach a loop device here: " + loop.err;
                return;
            }
            // Cuts the line end: "/dev/loop0\n" becomes "/dev/loop0". The name is stored before
            // the mount is tried, so that the destructor detaches the device even when mounting
            // fails.
            loop_device_ = loop.out.substr(0, loop.out.find('\n'));
            if (!run("mount.exfat-fuse", {loop_device_, mount_point_.string()})) return;
        }
        // Reached only when the mount command has succeeded; the destructor unmounts nothing
        // without it.
        mounted_ = true;
    }
    // The order matters: the file system is unmounted before its loop device is detached, since a
    // mounted device is still in use. The body also runs before scratch_ is destroyed, so the
    // medium is already unmounted when the scratch folder goes.
    ~MountedMedium() {
        if (mounted_) {
            const std::string fusermount = zt::find_program("fusermount3").empty()
                                               ? zt::find_program("fusermount")
                                               : zt::find_program("fusermount3");
            zt::run_process(fusermount, {"-u", mount_point_.string()});
        }
        if (!loop_device_.empty()) zt::run_process(tool_path("losetup"), {"-d", loop_device_});
    }
    // Not copyable: a second owner would unmount the same folder and detach the same loop device
    // again.
    MountedMedium(const MountedMedium&) = delete;
    MountedMedium& operator=(const MountedMedium&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const fs::path& root() const { return mount_point_; }

private:
    // The sbin folders come before find_program's answer, and the result is a full path when the
    // tool is in one of them.
    static std::string tool_path(const std::string& tool) {
        for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
            if (fs::exists(dir + tool)) return dir + tool;
        }
        return zt::find_program(tool);
    }
    // Runs a tool to its end and turns a nonzero exit into the reason for skipping, with the
    // tool's own error text, so callers only have to return on false.
    bool run(const std::string& tool, const std::vector<std::string>& args) {
        const zt::ProcessResult result = zt::run_process(tool_path(tool), args);
        if (result.exit_code == 0) return true;
        why_not_ =
            tool + " failed here (exit " + std::to_string(result.exit_code) + "): " + result.err;
        return false;
    }

    // Holds both the image file and the folder it is mounted on.
    ScratchDrive scratch_;
    fs::path mount_point_;
    // Stays empty for FAT16, which is mounted straight from the image file, and until losetup has
    // attached a device.
    std::string loop_device_;
    bool mounted_ = false;
    std::string why_not_;
};

// Runs without a display and with the questions answered in advance; the caller's arguments follow
// these, so a case names only what is special to it.
zt::ProcessResult zebfix(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--display", "none", "--yes"};
    all.insert(all.end(), args.begin(), args.end());
    return zt::run_process(ZEBFIX_EXE, all);
}

// Makes the missing folders above the file as well, and replaces the content of a file that is
// already there.
void write_bytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Sorted, because a directory is listed in no particular order and the callers compare with fixed
// lists. The order is by byte value, so "APPMGR.B01" comes before "APPMGR.BAK". Subfolders are not
// entered.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a write at an offset lands there after a read of the same open
// file, as the patch writes each record after reading it. Debian's fusefat
// 1.0 writes elsewhere (near the end of the file) once the file has been
// read and reports the write done: the read-back after each record write
// finds that, and the run ends with a write error that says so.
bool positioned_writes_land(const fs::path& dir) {
    const fs::path probe = dir / "probe.bin";
    write_bytes(probe, std::vector<uint8_t>(234, 0));
    const int fd = ::open(probe.c_str(), O_RDWR | O_CLOEXEC);
    char buffer[4096];
    // Each step runs only if the one before it worked. The buffer is larger than the file, so a
    // full read returns exactly 234 bytes, and the write that follows uses the same descriptor,
    // which is what the probe is about.
    const bool done = fd >= 0 && pread(fd, buffer, sizeof buffer, 0) == 234 &&
                      pwrite(fd, "QQQQQQQQQQ", 10, 4) == 10;
    if (fd >= 0) ::close(fd);
    std::vector<uint8_t> expected(234, 0);
    // Offset 4 and length 10 cover bytes 4 to 13; the end of the range, 14, is not filled.
    std::fill(expected.begin() + 4, expected.begin() + 14, 'Q');
    // The whole file is compared, so a write that landed elsewhere or changed the file's length
    // shows up too, although pwrite reported 10 bytes written.
    const bool landed = done && zt::e2e::read_file_bytes(probe) == expected;
    fs::remove(probe);
    return landed;
}

struct MediumCase {
    const char* what;
    // Runs on drive C: at `drive` (a folder of the medium); checks itself.
    std::function<void(const fs::path& drive)> check;
};

// Mounts one medium and runs all the cases on it in turn. GTEST_SKIP returns from this function
// only, which is enough because the tests do nothing after calling it.
void run_medium_cases(MountedMedium::Kind kind) {
    MountedMedium medium(kind);
    if (!medium.mounted()) GTEST_SKIP() << "cannot mount the image: " << medium.why_not();
    const std::vector<uint8_t> original = filer_and_memo().bytes();
    const std::vector<uint8_t> patched = filer_and_memo().patched({0});
    // Measured once, before the cases, because it decides which of two outcomes expect_patched
    // demands from each run that patches.
    const bool writes_land = positioned_writes_land(medium.root());
    if (!writes_land)
        std::cout << "note: this FUSE driver puts a write after a read at the wrong offset; "
                     "each patch run must end with a write error that says so\n";
    // The patch landed, or the run says it did not: never a silent success.
    const auto expect_patched = [&](const zt::ProcessResult& run, const fs::path& file) {
        if (writes_land) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(zt::e2e::read_file_bytes(file), patched);
            return;
        }
        // The content of the file is not compared here, since a misplaced write may have changed
        // it anywhere; only the exit status and the messages are fixed.
        EXPECT_EQ(run.exit_code, 5);
        // The file as the drive spells it; FAT matches names in any case.
        EXPECT_THAT(run.err, HasSubstr("Fatal error: Write error\nzebfix: the bytes written to "));
        EXPECT_THAT(run.err,
                    HasSubstr(std::string(" did not read back as written: its file system (") +
                              (kind == MountedMedium::Kind::fat16 ? "fusefat" : "exfat-fuse") +
                              ", through FUSE) may put writes in the wrong place"));
        EXPECT_THAT(run.err, HasSubstr("holds the file as it was; patch a copy on a local disk"));
        EXPECT_THAT(run.out, HasSubstr("left uncloseable"));
    };
    const MediumCase cases[] = {
        {"backup, then the patch",
         [&](const fs::path& drive) {
             // The backup is checked apart from expect_patched because it has to be whole in both
             // outcomes, also when the patch itself ends in a write error.
             write_bytes(drive / "_DAT/APPMGR.DAT", original);
             const zt::ProcessResult run = zebfix({"--drive-c", drive.string()});
             EXPECT_EQ(zt::e2e::read_file_bytes(drive / "_DAT/APPMGR.BAK"), original);
             expect_patched(run, drive / "_DAT/APPMGR.DAT");
             // Nothing but the file and its backup: no temporary is left.
             EXPECT_EQ(names_in(drive / "_DAT"),
                       (std::vector<std::string>{"APPMGR.BAK", "APPMGR.DAT"}));
         }},
        {"names in any case: an old lower-case backup is kept, the next name is taken",
         [&](const fs::path& drive) {
             write_bytes(drive / "_dat/appmgr.dat", original);
             // On a medium that ignores case, "appmgr.bak" already occupies the name APPMGR.BAK.
             // Its three bytes differ from the original, so it cannot serve as this run's backup,
             // which has to go to APPMGR.B01.
             write_bytes(drive / "_dat/appmgr.bak", {1, 2, 3});
             const zt::ProcessResult run = zebfix({"--drive-c", drive.string()});
             expect_patched(run, drive / "_dat/appmgr.dat");
             EXPECT_EQ(zt::e2e::read_file_bytes(drive / "_dat/appmgr.bak"),
                       (std::vector<uint8_t>{1, 2, 3}));
             EXPECT_EQ(zt::e2e::read_file_bytes(drive / "_dat/APPMGR.B01"), original);
         }},
        {"a second run finds its backup whatever the two-second timestamps say",
         [&](const fs::path& drive) {
             write_bytes(drive / "_DAT/APPMGR.DAT", original);
             write_bytes(drive / "_DAT/APPMGR.BAK", original);
             // The backup one timestamp step (two seconds on FAT) older.
             const auto now = fs::last_write_time(drive / "_DAT/APPMGR.DAT");
             fs::last_write_time(drive / "_DAT/APPMGR.BAK", now - std::chrono::seconds(2));
             const zt::ProcessResult run = zebfix({"--drive-c", drive.string()});
             expect_patched(run, drive / "_DAT/APPMGR.DAT");
             EXPECT_THAT(run.out, HasSubstr("(it already held these bytes)"));
             // No APPMGR.B01 may appear: the existing backup is recognised by its bytes and used
             // again.
             EXPECT_EQ(names_in(drive / "_DAT"),
                       (std::vector<std::string>{"APPMGR.BAK", "APPMGR.DAT"}));
         }},
        {"dry run: nothing written, no backup",
         [&](const fs::path& drive) {
             write_bytes(drive / "_DAT/APPMGR.DAT", original);
             const zt::ProcessResult run = zebfix({"--drive-c", drive.string(), "--dry-run"});
             EXPECT_EQ(run.exit_code, 0) << run.err;
             EXPECT_THAT(run.out, HasSubstr("would be made closeable"));
             EXPECT_EQ(names_in(drive / "_DAT"), (std::vector<std::string>{"APPMGR.DAT"}));
             EXPECT_EQ(zt::e2e::read_file_bytes(drive / "_DAT/APPMGR.DAT"), original);
         }},
        {"a lock held elsewhere stops the run before its backup",
         [&](const fs::path& drive) {
             write_bytes(drive / "_DAT/APPMGR.DAT", original);
             // An flock lock belongs to the open file, so it lasts until the descriptor is closed
             // after the run. A shared lock is enough to stand in the way of an exclusive one, and
             // O_CLOEXEC keeps the child process from inheriting the descriptor.
             const int holder = ::open((drive / "_DAT/APPMGR.DAT").c_str(), O_RDONLY | O_CLOEXEC);
             ASSERT_EQ(flock(holder, LOCK_SH), 0);
             const zt::ProcessResult run = zebfix({"--drive-c", drive.string()});
             ::close(holder);
             EXPECT_EQ(run.exit_code, 70);
             EXPECT_THAT(run.err, HasSubstr("is in use"));
             EXPECT_EQ(names_in(drive / "_DAT"), (std::vector<std::string>{"APPMGR.DAT"}));
         }},
        {"a run that writes nothing leaves the folder as it found it",
         [&](const fs::path& drive) {
             write_bytes(drive / "_DAT/APPMGR.DAT", original);
             // "Tab Enter" leaves the first box by its other button, so the run ends with status 2
             // before any record is patched.
             const zt::ProcessResult run =
                 zebfix({"--drive-c", drive.string(), "--keys", "Tab Enter"});
             EXPECT_EQ(run.exit_code, 2) << run.err;
             EXPECT_THAT(run.err, HasSubstr("no backup was kept, since nothing was written to it"));
             EXPECT_EQ(names_in(drive / "_DAT"), (std::vector<std::string>{"APPMGR.DAT"}));
         }},
        {"a file put under the backup's name during the run is never overwritten",
         [&](const fs::path& drive) {
             write_bytes(drive / "_DAT/APPMGR.DAT", original);
             ScratchDrive outside;  // for the screenshots
             const fs::path shots = outside.root() / "shots";
             zt::TerminalRun run({"--display", "terminal", "--drive-c", drive.string(),
                                  "--screenshots", shots.string()});
             ASSERT_TRUE(run.started());
             // Waiting for the first box puts the foreign file in place while the program is
             // already running but has not yet been told to proceed.
             ASSERT_TRUE(run.waits_at_box(shots, 1)) << "no welcome box showed";
             write_bytes(drive / "_DAT/APPMGR.BAK", {'m', 'i', 'n', 'e'});
             // Proceed, Yes for Filer, and OK where the write landed.
             for (size_t box = 1; box <= 3; ++box) {
                 // Where writes do not land, the run ends after the second box and wait returns
                 // its status within the two seconds. Otherwise it returns nothing and the third
                 // box is expected.
                 if (box == 3 && run.wait(std::chrono::seconds(2))) break;
                 ASSERT_TRUE(run.waits_at_box(shots, box)) << "box " << box;
                 run.type("\r");
             }
             // A run that is still going after 20 seconds gives an empty optional, which equals
             // neither status, so a hang fails here as well.
             EXPECT_EQ(run.wait(std::chrono::seconds(20)), std::optional(writes_land ? 0 : 5));
             EXPECT_EQ(zt::e2e::read_file_bytes(drive / "_DAT/APPMGR.BAK"),
                       (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
             EXPECT_EQ(zt::e2e::read_file_bytes(drive / "_DAT/APPMGR.B01"), original);
             EXPECT_EQ(names_in(drive / "_DAT"),
                       (std::vector<std::string>{"APPMGR.B01", "APPMGR.BAK", "APPMGR.DAT"}));
         }},
        {"--file: the backup beside the file, named after it",
         [&](const fs::path& drive) {
             // The file lies outside _DAT and has another name: Copy.dat gives Copy.BAK, so the
             // name before the dot is kept and only the extension changes.
             write_bytes(drive / "Copy.dat", original);
             const zt::ProcessResult run = zebfix({"--file", (drive / "Copy.dat").string()});
             EXPECT_EQ(zt::e2e::read_file_bytes(drive / "Copy.BAK"), original);
             expect_patched(run, drive / "Copy.dat");
         }},
    };
    int n = 0;
    for (const MediumCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own on the medium, drive1, drive2 and so on, so the files
        // one case leaves behind cannot change what the next one lists or finds. An ASSERT that
        // fails inside a check ends only that case.
        const fs::path drive = medium.root() / ("drive" + std::to_string(++n));
        fs::create_directory(drive);
        c.check(drive);
    }
}

TEST(EndToEndFat, Fat16ThroughFusefat) { run_medium_cases(MountedMedium::Kind::fat16); }

// Attaching a loop device usually takes root rights, so for an ordinary user this test tends to be
// skipped with losetup's message.
TEST(EndToEndFat, ExfatOnALoopDevice) { run_medium_cases(MountedMedium::Kind::exfat); }

}  // namespace
