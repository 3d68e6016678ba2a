// The whole program in-process on an arbitrary data file with an arbitrary
// key script, optionally with one read, write, seek, flush, sync or
// allocation failing or one write landing at the file's end, and optionally on a file of hundreds
// of records made by repeating one. Whatever happens, the file may differ from what it was only in
// bit 4 of the flags word of whole records, and only by clearing it; misplaced bytes after its end
// only fail the run with a write error.
//
// Input: a mode byte, a fault number, a record count / 2, a key count, that
// many key bytes, then the file (or, when tiled, its header and the bytes
// repeated to make the records).
#include <fcntl.h>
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

// Mode bits.
// 1 read, 2 write, 3 seek, 4 flush, 5 sync, 6 allocation, 7 a write put at
// the file's end
constexpr uint8_t FAULT_KIND = 0x07;
constexpr uint8_t FAULT_PERSISTS = 0x08;
constexpr uint8_t TILE_RECORDS = 0x10;  // the file's records repeat the bytes given
constexpr uint8_t REPEAT_KEYS = 0x20;   // the keys repeat, enough for every record
constexpr uint8_t COUNT_FITS = 0x40;    // a tiled file's header counts its records

// The drive C: every input runs on, removed when the fuzzer exits; in
// memory where there is a memory file system, since every write is synced.
struct FuzzDrive {
    fs::path root =
        (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
        ("zebfix-fuzz-" + std::to_string(getpid()));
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

std::vector<uint8_t> tiled_file(const uint8_t* bytes, size_t size, size_t records,
                                bool count_fits) {
    std::vector<uint8_t> file(bytes, bytes + std::min<size_t>(size, APP_HEADER_SIZE));
    file.resize(APP_HEADER_SIZE, 0);
    if (count_fits) {
        file[2] = static_cast<uint8_t>(records & 0xFF);
        file[3] = static_cast<uint8_t>(records >> 8);
    }
    if (size <= APP_HEADER_SIZE) return file;
    const uint8_t* pattern = bytes + APP_HEADER_SIZE;
    const size_t pattern_size = size - APP_HEADER_SIZE;
    for (size_t i = 0; i < records * APP_RECORD_SIZE; ++i)
        file.push_back(pattern[i % pattern_size]);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t mode = data[0];
    const size_t fault_at = data[1];
    const size_t records = static_cast<size_t>(data[2]) * 2;
    data += 3;
    size -= 3;

    size_t key_count = data[0] % 64;
    if (key_count > size - 1) key_count = size - 1;
    std::vector<uint16_t> keys;
    for (size_t i = 0; i < key_count; ++i) keys.push_back(KEYS[data[1 + i] % std::size(KEYS)]);
    // The welcome box, a question a record and the closing note.
    if ((mode & REPEAT_KEYS) && !keys.empty()) {
        const size_t wanted = records + 8;
        for (size_t i = 0; keys.size() < wanted; ++i) keys.push_back(keys[i]);
    }
    const uint8_t* file_bytes = data + 1 + key_count;
    const size_t file_size = size - 1 - key_count;
    const std::vector<uint8_t> original =
        (mode & TILE_RECORDS) ? tiled_file(file_bytes, file_size, records, mode & COUNT_FITS)
                              : std::vector<uint8_t>(file_bytes, file_bytes + file_size);

    fs::path file = drive() / "_DAT" / "APPMGR.DAT";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(original.data(), 1, original.size(), f);
        std::fclose(f);
    }

    program_reset();
    bool misplaced = false;
    {
        zm::MachineConfig config;
        config.drive_c = drive();
        zm::Machine machine(config);
        machine.capture_stderr();
        machine.add_keys(keys);
        const bool persists = mode & FAULT_PERSISTS;
        switch (mode & FAULT_KIND) {
            case 1:
                machine.files().fail_at(zm::FileOp::read, fault_at, persists);
                break;
            case 2:
                machine.files().fail_at(zm::FileOp::write, fault_at, persists);
                break;
            case 3:
                machine.files().fail_at(zm::FileOp::seek, fault_at, persists);
                break;
            case 4:
                machine.files().fail_at(zm::FileOp::flush, fault_at, persists);
                break;
            case 5:
                machine.files().fail_at(zm::FileOp::sync, fault_at, persists);
                break;
            case 6:
                machine.heap().fail_at(fault_at, persists);
                break;
            case 7:
                machine.files().fail_at(zm::FileOp::place, fault_at, persists);
                break;
            default:
                break;
        }
        machine.run(zebfix_main);
        if (machine.heap().stats().live_blocks > 0 && machine.exit_status() == 0) std::abort();
        misplaced = machine.files().writes_not_read_back() > 0;
        if (misplaced && machine.exit_status() != 5) std::abort();
    }
    program_reset();

    std::vector<uint8_t> after = read_all(file);
    if (misplaced && after.size() > original.size()) after.resize(original.size());
    if (after.size() != original.size()) std::abort();
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != original[i] && !allowed_change(i, original[i], after[i])) std::abort();
    }
    return 0;
}
