// Links swapped on the host while zebfix runs: whatever the timing, nothing
// outside drive C: is opened, patched or run. Each loop is bounded by a fixed
// count of runs against a thread that keeps swapping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "host/run/zebfix_run.h"
#include "machine/machine.h"
#include "support/e2e_data.h"
#include "support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

// A run whose path was swapped to another file by its end says so (and
// that the file there now was not patched) in its exit status.
bool swapped_away(const zt::ProcessResult& result) {
    return result.exit_code == zh::EXIT_FILE_REPLACED &&
           result.err.find(" was replaced during the run and was not patched") != std::string::npos;
}
using zt::e2e::DataFile;
using zt::e2e::ScratchDrive;

// Keeps replacing `link` (atomically, by rename) with a link to one target,
// then to the other, until it is dropped, and leaves it on the first. The
// link exists from the start, and the swapping has begun when the
// constructor returns.
class LinkSwapper {
public:
    LinkSwapper(const fs::path& link, const fs::path& first, const fs::path& second)
        : link_(link), first_(first) {
        swap_to(link, first);
        thread_ = std::thread([this, link, first, second] {
            // Pauses of random length, so that the swaps do not fall into
            // step with the opens they race.
            std::minstd_rand random(1);
            for (bool flip = true; !stop_; flip = !flip) {
                swap_to(link, flip ? second : first);
                for (unsigned spin = random() % 4000; spin > 0; --spin) spins_ = spins_ + 1;
            }
        });
        while (swaps_ < 3) std::this_thread::yield();
    }
    ~LinkSwapper() {
        stop_ = true;
        thread_.join();
        swap_to(link_, first_);
    }

private:
    void swap_to(const fs::path& link, const fs::path& target) {
        const fs::path spare = link.string() + ".new";
        std::error_code ec;
        fs::remove(spare, ec);
        fs::create_symlink(target, spare, ec);
        if (!ec) fs::rename(spare, link, ec);
        if (!ec) ++swaps_;
    }

    const fs::path link_, first_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    volatile unsigned spins_ = 0;
    std::thread thread_;
};

// drive/ holds the real data file, outside/ a copy of the same bytes.
//   base/c/_DAT/APPMGR.DAT -> real/APPMGR.DAT (swapped with outside)
class RaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "real");
        fs::create_directories(outside);
        write(root / "real" / "APPMGR.DAT");
        write(outside / "APPMGR.DAT");
    }
    void write(const fs::path& file) {
        const std::vector<uint8_t> bytes = data.bytes();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    const DataFile data = zt::e2e::filer_and_memo();
    ScratchDrive scratch;
    const fs::path base = scratch.root();
    const fs::path root = base / "c";
    const fs::path outside = base / "outside";
};

// The machine's own open, as the program calls it, with a byte written
// through every stream it gives: only the file inside may ever change.
TEST_F(RaceTest, TheMachineNeverOpensAFileOutsideWhateverIsSwapped) {
    fs::create_directories(root / "_DAT");
    struct Swap {
        const char* what;
        const char* dos_path;
        fs::path link, inside_target, outside_target;
    };
    const Swap swaps[] = {
        {"the file's link, relative inside", "C:\\_DAT\\APPMGR.DAT", root / "_DAT" / "APPMGR.DAT",
         "../real/APPMGR.DAT", outside / "APPMGR.DAT"},
        {"the file's link, absolute inside", "C:\\_DAT\\APPMGR.DAT", root / "_DAT" / "APPMGR.DAT",
         root / "real" / "APPMGR.DAT", outside / "APPMGR.DAT"},
        {"the folder's link", "C:\\DATA\\APPMGR.DAT", root / "DATA", "real", outside},
    };
    for (const Swap& s : swaps) {
        SCOPED_TRACE(s.what);
        write(root / "real" / "APPMGR.DAT");
        zm::MachineConfig config;
        config.drive_c = root;
        zm::Machine machine(config);
        const auto write_through = [&] {
            FILE* file = machine.fopen(s.dos_path, "rb+");
            if (!file) return false;
            std::fputc('Z', file);
            machine.fclose(file);
            return true;
        };
        {
            LinkSwapper swapper(s.link, s.inside_target, s.outside_target);
            for (int run = 0; run < 3000; ++run) write_through();
        }
        EXPECT_EQ(zt::e2e::read_file_bytes(outside / "APPMGR.DAT"), data.bytes());
        // The link that stays inside works.
        write(root / "real" / "APPMGR.DAT");
        EXPECT_TRUE(write_through());
        EXPECT_EQ(zt::e2e::read_file_bytes(root / "real" / "APPMGR.DAT").at(0), 'Z');
    }
}

TEST_F(RaceTest, ZebfixNeverPatchesTheFileOutside) {
    fs::create_directories(root / "_DAT");
    const auto patch = [&] {
        return zt::run_process(ZEBFIX_EXE, {"--display", "none", "--drive-c", root.string(),
                                            "--keys", "Enter Enter Enter"});
    };
    {
        LinkSwapper swapper(root / "_DAT" / "APPMGR.DAT", "../real/APPMGR.DAT",
                            outside / "APPMGR.DAT");
        for (int run = 0; run < 60; ++run) {
            const zt::ProcessResult result = patch();
            ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 3 || swapped_away(result))
                << result.exit_code << ": " << result.err;
            write(root / "real" / "APPMGR.DAT");  // unpatched again for the next run
        }
    }
    EXPECT_EQ(zt::e2e::read_file_bytes(outside / "APPMGR.DAT"), data.bytes());
    EXPECT_EQ(patch().exit_code, 0);
    EXPECT_EQ(zt::e2e::read_file_bytes(root / "real" / "APPMGR.DAT"), data.patched({0}));
}

// The data folder itself swapped: the backup made before each run goes
// beside the file inside, never into the folder outside.
TEST_F(RaceTest, TheBackupIsNeverMadeOutside) {
    const auto patch = [&] {
        return zt::run_process(ZEBFIX_EXE, {"--display", "none", "--drive-c", root.string(),
                                            "--quiet", "--keys", "Enter Enter Enter"});
    };
    {
        LinkSwapper swapper(root / "_DAT", "real", outside);
        for (int run = 0; run < 60; ++run) {
            const zt::ProcessResult result = patch();
            ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 3 || result.exit_code == 70 ||
                        swapped_away(result))
                << result.exit_code << ": " << result.err;
            fs::remove(root / "real" / "APPMGR.BAK");  // so that the next run makes one again
            write(root / "real" / "APPMGR.DAT");
        }
    }
    std::vector<fs::path> outside_names;
    for (const fs::directory_entry& entry : fs::directory_iterator(outside))
        outside_names.push_back(entry.path().filename());
    EXPECT_EQ(outside_names, std::vector<fs::path>{"APPMGR.DAT"});
    EXPECT_EQ(zt::e2e::read_file_bytes(outside / "APPMGR.DAT"), data.bytes());
    EXPECT_EQ(patch().exit_code, 0);
    EXPECT_EQ(zt::e2e::read_file_bytes(root / "real" / "APPMGR.BAK"), data.bytes());
}

// The drive's root named through a link that is swapped between two
// drives: the backup goes beside the very file that is patched.
TEST_F(RaceTest, TheBackupGoesBesideTheFilePatched) {
    const fs::path drives[] = {base / "a", base / "b"};
    for (const fs::path& drive : drives) fs::create_directories(drive / "_DAT");
    const fs::path named = base / "drive";
    {
        LinkSwapper swapper(named, drives[0], drives[1]);
        for (int run = 0; run < 60; ++run) {
            for (const fs::path& drive : drives) write(drive / "_DAT" / "APPMGR.DAT");
            const zt::ProcessResult result =
                zt::run_process(ZEBFIX_EXE, {"--display", "none", "--drive-c", named.string(),
                                             "--quiet", "--keys", "Enter Enter Enter"});
            ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 70 || swapped_away(result))
                << result.exit_code << ": " << result.err;
            for (const fs::path& drive : drives) {
                const fs::path backup = drive / "_DAT" / "APPMGR.BAK";
                const bool patched =
                    zt::e2e::read_file_bytes(drive / "_DAT" / "APPMGR.DAT") != data.bytes();
                ASSERT_EQ(fs::exists(backup), patched) << drive << " in run " << run;
                fs::remove(backup);
            }
        }
    }
}

// The CGAGRAPH program on the drive is swapped with one outside that leaves
// a mark when it runs.
TEST_F(RaceTest, TheCgagraphProgramRunIsNeverOneOutside) {
    const fs::path mark = base / "outside-ran";
    const fs::path good = root / "real" / "GOOD.COM";
    const fs::path evil = outside / "EVIL.COM";
    std::ofstream(good) << "#!/bin/sh\nexit 7\n";
    std::ofstream(evil) << "#!/bin/sh\necho ran >> '" << mark.string() << "'\n";
    fs::permissions(good, fs::perms::owner_all);
    fs::permissions(evil, fs::perms::owner_all);

    zm::MachineConfig config;
    config.drive_c = root;
    zm::Machine machine(config);
    {
        LinkSwapper swapper(root / "CGA.COM", "real/GOOD.COM", evil);
        for (int run = 0; run < 1500; ++run) {
            const int status = machine.spawn("C:\\CGA.COM");
            ASSERT_TRUE(status == 7 || status == -1) << "run " << run << ": " << status;
        }
    }
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_EQ(machine.spawn("C:\\CGA.COM"), 7);
}

}  // namespace
