/*
 * Builds application manager files as byte vectors and keeps them in a throwaway directory. What
 * appmgr_bytes lays out can be passed to write_data, and what read_data returns can be compared
 * with the result of patched, which changes its own copy. The constructor makes the _DAT
 * directory, because write_data opens the file without creating its parent.
 */
#include "support/appmgr.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zt {

std::vector<uint8_t> appmgr_bytes(const std::vector<AppSpec>& apps) {
    return appmgr_bytes(apps, static_cast<int16_t>(apps.size()));
}

// The count goes into the header as given, low byte first, and does not affect how many records
// follow: -1 gives FF FF.
std::vector<uint8_t> appmgr_bytes(const std::vector<AppSpec>& apps, int16_t record_count) {
    std::vector<uint8_t> bytes(4 + 115 * apps.size(), 0);
    bytes[0] = 0x5A;  // the first header word is never used
    bytes[2] = static_cast<uint8_t>(record_count & 0xFF);
    bytes[3] = static_cast<uint8_t>((static_cast<uint16_t>(record_count) >> 8) & 0xFF);
    for (size_t i = 0; i < apps.size(); ++i) {
        uint8_t* record = &bytes[4 + 115 * i];
        // Recognisable filler in the bytes the run must leave alone.
        for (int b = 0; b < 6; ++b) record[b] = static_cast<uint8_t>(0xA0 + i + b);
        record[6] = static_cast<uint8_t>(apps[i].flags & 0xFF);
        record[7] = static_cast<uint8_t>(apps[i].flags >> 8);
        record[8] = 0xC3;
        record[9] = static_cast<uint8_t>(i);
        // A name of 105 bytes or more fills the field and leaves no terminating zero.
        std::memcpy(record + 10, apps[i].name.data(), std::min<size_t>(apps[i].name.size(), 105));
    }
    return bytes;
}

std::vector<uint8_t> patched(std::vector<uint8_t> bytes, std::initializer_list<size_t> records) {
    for (size_t r : records) bytes[flags_offset(r)] &= ~0x10;
    return bytes;
}

TempDrive::TempDrive() {
    // The process id and serial keep drives apart across test processes and within one.
    static std::atomic<int> serial{0};
    root_ = std::filesystem::temp_directory_path() /
            ("zebfix-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "_DAT");
}

TempDrive::~TempDrive() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void TempDrive::write_data(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(data_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> TempDrive::read_data() const {
    std::ifstream in(data_file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zt
