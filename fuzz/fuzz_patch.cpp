// The whole program in-process on an arbitrary data file with an arbitrary
// key script. Whatever happens, the file may differ from what it was only in
// bit 4 of the flags word of whole records, and only by clearing it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "machine/machine.h"
#include "shell/patch.h"
#include "shell/reset.h"

namespace fs = std::filesystem;

namespace {

// The keys that matter to the run; a script byte picks one.
constexpr uint16_t KEYS[] = {0x1C0D, 0x011B, 0x0F09, 0x0F00, 0x3920,
                             0x4300, 0x4400, 0x1E61, 0x1800, 0x4B00};

// The drive C: every input runs on, removed when the fuzzer exits.
struct FuzzDrive {
    fs::path root = fs::temp_directory_path() / ("zebfix-fuzz-" + std::to_string(getpid()));
    FuzzDrive() { fs::create_directories(root / "_DAT"); }
    ~FuzzDrive() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

const fs::path& drive() {
    static const FuzzDrive made;
    return made.root;
}

std::vector<uint8_t> read_all(const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

bool allowed_change(size_t offset, uint8_t before, uint8_t after) {
    if (offset < APP_HEADER_SIZE) return false;
    size_t in_record = (offset - APP_HEADER_SIZE) % APP_RECORD_SIZE;
    // The flags word's low byte, bit 4 cleared and nothing else.
    return in_record == 6 && (before & APP_UNCLOSEABLE) && after == (before & ~APP_UNCLOSEABLE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t key_count = data[0] % 64;
    if (key_count > size - 1) key_count = size - 1;
    std::vector<uint16_t> keys;
    for (size_t i = 0; i < key_count; ++i) keys.push_back(KEYS[data[1 + i] % std::size(KEYS)]);
    std::vector<uint8_t> original(data + 1 + key_count, data + size);

    fs::path file = drive() / "_DAT" / "APPMGR.DAT";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(original.data(), 1, original.size(), f);
        std::fclose(f);
    }

    program_reset();
    {
        zm::MachineConfig config;
        config.drive_c = drive();
        zm::Machine machine(config);
        machine.capture_stderr();
        machine.add_keys(keys);
        machine.run(zebfix_main);
        if (machine.heap().stats().live_blocks > 0 && machine.exit_status() == 0) std::abort();
    }
    program_reset();

    std::vector<uint8_t> after = read_all(file);
    if (after.size() != original.size()) std::abort();
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != original[i] && !allowed_change(i, original[i], after[i])) std::abort();
    }
    return 0;
}
