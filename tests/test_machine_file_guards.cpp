// What the machine gives the host around the program's writes to a file:
// a guard asked before the first write of each stream (and before an open
// that truncates), whose refusal fails that write with nothing written, and
// the host's own lock on a file counted as the program's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "machine/file_layer.h"
#include "machine/machine.h"
#include "support/e2e_data.h"

namespace {

namespace fs = std::filesystem;
using zt::e2e::read_file_bytes;

const std::vector<uint8_t> BYTES = {'a', 'b', 'c', 'd', 'e', 'f'};
constexpr const char* DOS_PATH = "C:\\_DAT\\APPMGR.DAT";

zm::FileId file_id(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return {st.st_dev, st.st_ino};
}

// The guard is asked once per stream, with the descriptor of the file
// written, until it lets the stream write; each refusal fails its write
// and leaves the file as it was.
TEST(FileGuards, TheWriteGuardIsAskedBeforeEachStreamsFirstWrite) {
    zt::e2e::ScratchDrive drive;
    drive.write_appmgr(BYTES);
    std::vector<zm::FileId> asked;
    bool allow = false;
    zm::FileLayer layer;
    layer.guard_writes([&](int fd) {
        struct stat st {};
        EXPECT_EQ(fstat(fd, &st), 0);
        asked.push_back({st.st_dev, st.st_ino});
        return allow;
    });
    FILE* stream = layer.open(drive.appmgr(), "rb+");
    ASSERT_NE(stream, nullptr);
    errno = 0;
    EXPECT_EQ(std::fwrite("X", 1, 1, stream), 0u);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(drive.read(), BYTES);
    allow = true;
    std::clearerr(stream);
    ASSERT_EQ(std::fseek(stream, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fwrite("X", 1, 1, stream), 1u);
    EXPECT_EQ(std::fwrite("Y", 1, 1, stream), 1u);
    std::fclose(stream);
    EXPECT_EQ(asked, (std::vector<zm::FileId>(2, file_id(drive.appmgr()))));
    // A stream of its own asks again.
    stream = layer.open(drive.appmgr(), "rb+");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fwrite("Z", 1, 1, stream), 1u);
    std::fclose(stream);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(drive.read(), (std::vector<uint8_t>{'Z', 'Y', 'c', 'd', 'e', 'f'}));
}

// An open that would truncate the file asks the guard first, and a refusal
// leaves the file whole.
TEST(FileGuards, ATruncatingOpenWaitsForTheGuard) {
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "refused");
        zt::e2e::ScratchDrive drive;
        drive.write_appmgr(BYTES);
        zm::MachineConfig config;
        config.drive_c = drive.root();
        config.before_write = [&](int) { return allow; };
        zm::Machine machine(config);
        FILE* stream = machine.fopen(DOS_PATH, "wb");
        EXPECT_EQ(stream != nullptr, allow);
        if (stream) machine.fclose(stream);
        EXPECT_EQ(drive.read(), allow ? std::vector<uint8_t>{} : BYTES);
    }
}

// The host holds the file's lock for the whole run: the program's open for
// update of that very file takes it as its own, but one of another file, or
// without the host's word, meets the lock as any other holder's.
TEST(FileGuards, TheHostsLockOnTheFileIsTheProgramsOwn) {
    struct Case {
        const char* what;
        bool host_names_this_file;
        bool host_names_another;
        bool opens;
    };
    const Case cases[] = {
        {"the host's lock on this file", true, false, true},
        {"the host's lock named for another file", false, true, false},
        {"no word from the host", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zt::e2e::ScratchDrive drive;
        drive.write_appmgr(BYTES);
        drive.write_appmgr(BYTES, "OTHER.DAT");
        const int held = ::open(drive.appmgr().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        zm::MachineConfig config;
        config.drive_c = drive.root();
        if (c.host_names_this_file) config.locked_by_host = file_id(drive.appmgr());
        if (c.host_names_another) config.locked_by_host = file_id(drive.root() / "OTHER.DAT");
        zm::Machine machine(config);
        machine.capture_stderr();
        FILE* stream = machine.fopen(DOS_PATH, "rb+");
        EXPECT_EQ(stream != nullptr, c.opens) << machine.captured_stderr();
        if (stream) machine.fclose(stream);
        ::close(held);
    }
}

}  // namespace
