// Temporary drives holding an application manager data file, for tests of
// the patch run in-process and of the real executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zt {

struct AppSpec {
    std::string name;
    uint16_t flags = 0;
};

// A whole data file: header word 0, the record count (the number of apps
// unless given), then one 115-byte record per app.
std::vector<uint8_t> appmgr_bytes(const std::vector<AppSpec>& apps);
std::vector<uint8_t> appmgr_bytes(const std::vector<AppSpec>& apps, int16_t record_count);

// The file offset of record i's flags word.
constexpr size_t flags_offset(size_t record) { return 4 + 115 * record + 6; }

// The bytes with bit 4 of record i's flags word cleared.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, std::initializer_list<size_t> records);

// A fresh directory standing for drive C:, removed with the object.
class TempDrive {
public:
    TempDrive();
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path data_file() const { return root_ / "_DAT" / "APPMGR.DAT"; }
    void write_data(const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> read_data() const;

private:
    std::filesystem::path root_;
};

}  // namespace zt
