#include "host/demo.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/answer_keys.h"
#include "host/appmgr_file.h"
#include "host/session.h"
#include "machine/machine.h"
#include "shell/patch.h"

namespace zh {

namespace {

namespace fs = std::filesystem;

constexpr uint16_t SAMPLE_HEADER = 0x0102;

// A temporary directory that is removed with everything in it.
class TempDir {
public:
    explicit TempDir(std::string& error) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zebfix-demo-XXXXXX";
        if (char* made = mkdtemp(pattern.data())) {
            path_ = made;
        } else {
            error = "cannot make a temporary drive C: in " + pattern + ": " + std::strerror(errno);
        }
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct SampleApp {
    const char* name;
    uint16_t flags;
};

// The sample's applications, in file order: FILER and two others marked
// uncloseable, the rest not, with other flag bits set in some.
// clang-format off
constexpr SampleApp SAMPLE_APPS[] = {
    {"Filer",            0x0019},
    {"Appointment Book", 0x0001},
    {"Phone Book",       0x0011},
    {"Lotus 1-2-3",      0x0041},
    {"Calculator",       0x0001},
    {"Memo",             0x0003},
    {"HP Calc",          0x0030},
    {"World Time",       0x0000},
};
// clang-format on

// The sample file's bytes: header word, record_count, 115-byte records.
std::vector<uint8_t> sample_appmgr_bytes() {
    std::vector<uint8_t> bytes;
    auto word = [&](uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    word(SAMPLE_HEADER);
    word(static_cast<uint16_t>(std::size(SAMPLE_APPS)));
    for (size_t i = 0; i < std::size(SAMPLE_APPS); ++i) {
        AppRecord record{};
        // Bytes the patch must leave alone get values of their own.
        const uint8_t id = static_cast<uint8_t>(i);
        const uint8_t head[6] = {0x41, id, 0x00, static_cast<uint8_t>(0x20 + id), 0x7F, 0x00};
        std::memcpy(record.reserved1, head, sizeof head);
        record.reserved2[0] = static_cast<uint8_t>(3 * id);
        record.reserved2[1] = 0x01;
        std::strncpy(record.name, SAMPLE_APPS[i].name, APP_NAME_SIZE - 1);
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&record);
        const size_t flags = bytes.size() + offsetof(AppRecord, flags);
        bytes.insert(bytes.end(), raw, raw + APP_RECORD_SIZE);
        // The flags word is little-endian in the file whatever the host is.
        bytes[flags] = static_cast<uint8_t>(SAMPLE_APPS[i].flags & 0xFF);
        bytes[flags + 1] = static_cast<uint8_t>(SAMPLE_APPS[i].flags >> 8);
    }
    return bytes;
}

bool write_sample(const fs::path& drive, std::string& error) {
    std::error_code ec;
    fs::create_directories(drive / "_DAT", ec);
    std::vector<uint8_t> bytes = sample_appmgr_bytes();
    std::ofstream out(drive / "_DAT" / "APPMGR.DAT", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (ec || !out) {
        error = "cannot write the sample APPMGR.DAT in " + drive.string();
        return false;
    }
    return true;
}

const char* state(bool uncloseable) { return uncloseable ? "uncloseable" : "closeable"; }

void print_table(const fs::path& drive, const AppmgrContents& before, const AppmgrContents& after) {
    size_t name_width = 4;
    for (const AppEntry& entry : before.records)
        name_width = std::max(name_width, printable_name(entry.name).size());
    const int width = static_cast<int>(name_width);

    std::printf("Demo drive C: %s (removed after the run)\n", drive.c_str());
    std::printf("Index  %-*s  Before       After\n", width, "Name");
    for (size_t i = 0; i < before.records.size(); ++i) {
        const AppEntry& was = before.records[i];
        const bool now = i < after.records.size() ? after.records[i].uncloseable()
                                                  : was.uncloseable();
        std::printf("%5d  %-*s  %-11s  ", was.index, width, printable_name(was.name).c_str(),
                    state(was.uncloseable()));
        if (now != was.uncloseable()) {
            std::printf("%-11s  (patched)\n", state(now));
        } else {
            std::printf("%s\n", state(now));
        }
    }
}

}  // namespace

int run_demo(const HostOptions& options, const std::function<void()>& program) {
    std::string error;
    TempDir drive(error);
    if (drive.path().empty() || !write_sample(drive.path(), error)) {
        std::fprintf(stderr, "zebfix: %s\n", error.c_str());
        return zm::EXIT_MACHINE_ERROR;
    }
    AppmgrContents before;
    if (!read_appmgr(drive.path(), before, error)) {
        std::fprintf(stderr, "zebfix: %s\n", error.c_str());
        return zm::EXIT_MACHINE_ERROR;
    }

    HostOptions demo_options = options;
    demo_options.drive_c = drive.path();
    SessionResult result = run_session(demo_options, "zebfix", ZEBFIX_ANSWER_KEYS, program);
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
