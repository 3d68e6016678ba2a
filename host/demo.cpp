/*
 * Runs the program against a throwaway drive and prints how its records changed. run_demo writes
 * the sample file, reads it back as the before state, runs the session with drive_c pointing
 * there, and reads the file again for the after state. The directory belongs to a local TempDir,
 * so it outlives both reads and the printing and goes when run_demo returns. A failure ahead of
 * the session gives EXIT_MACHINE_ERROR.
 */
#include "host/demo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/answer_keys.h"
#include "host/appmgr_file.h"
#include "host/records_table.h"
#include "host/sample_appmgr.h"
#include "host/session.h"
#include "machine/machine.h"
#include "shell/patch.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

// A temporary directory that is removed with everything in it.
class TempDir {
public:
    // On failure path_ stays empty and error holds the reason, so the caller has to test path()
    // before using it.
    explicit TempDir(std::string& error) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zebfix-demo-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, which is why pattern is a writable
        // string.
        if (char* made = mkdtemp(pattern.data())) {
            path_ = made;
        } else {
            error = "cannot make a temporary drive C: in " + pattern + ": " + std::strerror(errno);
        }
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy would own the same directory, and the first of the two destroyed would delete it
    // under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool write_sample(const fs::path& drive, std::string& error) {
    std::error_code ec;
    fs::create_directories(drive / "_DAT", ec);
    std::vector<uint8_t> bytes = sample_appmgr_bytes();
    std::ofstream out(drive / "_DAT" / "APPMGR.DAT", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error, such as a full disk, shows in
    // the stream state tested next.
    out.close();
    if (ec || !out) {
        error = "cannot write the sample APPMGR.DAT in " + drive.string();
        return false;
    }
    return true;
}

void print_table(const fs::path& drive, const AppmgrContents& before, const AppmgrContents& after) {
    std::printf("Demo drive C: %s (removed after the run)\n", drive.c_str());
    std::fputs(records_table(before, after).c_str(), stdout);
}

}  // namespace

int run_demo(const HostOptions& options, const std::function<void()>& program) {
    std::string error;
    TempDir drive(error);
    if (drive.path().empty() || !write_sample(drive.path(), error)) {
        std::fprintf(stderr, "zebfix: %s\n", error.c_str());
        return zm::EXIT_MACHINE_ERROR;
    }
    // Has to be read ahead of the session, since the program may change the file.
    AppmgrContents before;
    if (!read_appmgr(drive.path(), before, error)) {
        std::fprintf(stderr, "zebfix: %s\n", error.c_str());
        return zm::EXIT_MACHINE_ERROR;
    }

    // The caller's options are const, so the drive is replaced in a copy and the rest carries
    // over.
    HostOptions demo_options = options;
    demo_options.drive_c = drive.path();
    SessionResult result = run_session(demo_options, "zebfix", ZEBFIX_ANSWER_KEYS, program);
    // Without a run there is nothing to compare, so the session's status is returned and no table
    // is printed.
    if (!result.program_ran) return result.status;

    AppmgrContents after;
    if (!read_appmgr(drive.path(), after, error)) {
        std::fprintf(stderr, "zebfix: after the run: %s\n", error.c_str());
    }
    print_table(drive.path(), before, after);
    std::fflush(stdout);
    return result.status;
}

}  // namespace zh
