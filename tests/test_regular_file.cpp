// The one safe open: a regular file opens; a FIFO, a directory, a link not
// followed, a missing file and a file swapped after the look each come back
// refused with their reason, and the FIFO without waiting for a writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/e2e_data.h"
#include "system/regular_file.h"

namespace {

namespace fs = std::filesystem;

TEST(RegularFile, OpensOnlyARegularFileAndSaysWhyNot) {
    zt::e2e::ScratchDrive dir;
    const fs::path file = dir.root() / "file", other = dir.root() / "other";
    std::ofstream(file) << "abc";
    std::ofstream(other) << "xyz";
    ASSERT_EQ(mkfifo((dir.root() / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir.root() / "folder");
    fs::create_symlink(file, dir.root() / "link");
    struct stat looked {};
    ASSERT_EQ(stat(other.c_str(), &looked), 0);

    struct Case {
        const char* name;
        int flags;
        const struct stat* looked;
        zm::OpenStatus status;
        int error;
    };
    const Case cases[] = {
        {"file", O_RDONLY, nullptr, zm::OpenStatus::opened, 0},
        {"link", O_RDONLY, nullptr, zm::OpenStatus::opened, 0},
        {"link", O_RDONLY | O_NOFOLLOW, nullptr, zm::OpenStatus::failed, ELOOP},
        {"fifo", O_RDONLY, nullptr, zm::OpenStatus::not_regular, 0},
        {"fifo", O_WRONLY, nullptr, zm::OpenStatus::failed, ENXIO},  // no reader: no wait
        {"folder", O_RDONLY, nullptr, zm::OpenStatus::not_regular, 0},
        {"missing", O_RDONLY, nullptr, zm::OpenStatus::failed, ENOENT},
        {"file", O_RDONLY, &looked, zm::OpenStatus::swapped, 0},
        {"other", O_RDWR, &looked, zm::OpenStatus::opened, 0},
    };
    const zm::UniqueFd root(::open(dir.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        const zm::RegularFile opened = zm::open_regular(root.get(), c.name, c.flags, c.looked);
        EXPECT_EQ(opened.status, c.status);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.fd.valid(), c.status == zm::OpenStatus::opened);
        if (!opened.opened()) continue;
        EXPECT_TRUE(S_ISREG(opened.info.st_mode));
        // Reads wait as usual again, and the descriptor is not inherited.
        EXPECT_EQ(fcntl(opened.fd.get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(opened.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    }
}

}  // namespace
