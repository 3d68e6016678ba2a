// The patch run's floor, shared by the in-process and the whole-process
// benchmarks: a 570-record file with every record uncloseable, and plain
// stdio seeking, reading, clearing the bit, rewriting, flushing and syncing
// each record, as any program must at least.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "shell/patch.h"

namespace zb {

inline constexpr int RECORDS = 570;

inline std::vector<uint8_t> sample_file_570() {
    std::vector<uint8_t> bytes(APP_HEADER_SIZE + RECORDS * APP_RECORD_SIZE, 0);
    bytes[2] = RECORDS & 0xFF;
    bytes[3] = RECORDS >> 8;
    for (int i = 0; i < RECORDS; ++i) {
        uint8_t* record = &bytes[APP_HEADER_SIZE + i * APP_RECORD_SIZE];
        record[6] = APP_UNCLOSEABLE | 0x01;
        std::snprintf(reinterpret_cast<char*>(record + 10), APP_NAME_SIZE, "Application %d", i);
    }
    return bytes;
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// /dev/shm where there is one: both sides sync every record, and the
// figures should show their work, not the disk's.
inline std::filesystem::path memory_directory() {
    return std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                     : std::filesystem::temp_directory_path();
}

inline void stdio_floor(const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb+");
    if (!f) return;
    uint8_t record[APP_RECORD_SIZE];
    for (long i = 0; i < RECORDS; ++i) {
        long position = APP_HEADER_SIZE + APP_RECORD_SIZE * i;
        std::fseek(f, position, SEEK_SET);
        if (std::fread(record, APP_RECORD_SIZE, 1, f) != 1) break;
        record[6] &= ~APP_UNCLOSEABLE;
        std::fseek(f, position, SEEK_SET);
        std::fwrite(record, APP_RECORD_SIZE, 1, f);
        std::fflush(f);
        fdatasync(fileno(f));
    }
    std::fclose(f);
}

}  // namespace zb
