// Test data for the end-to-end runs: APPMGR.DAT files built record by
// record, and temporary drives C: that hold them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zt::e2e {

struct App {
    std::string name;  // copied into the 105 name bytes; longer is cut
    uint16_t flags = 0;
    bool terminated = true;  // false: no zero within the 105 bytes (name padded with 'X')
};

// Builds a file: header word, record_count, then one 115-byte record per
// app. record_count defaults to the number of apps; every record's other
// bytes get values of their own, so a test sees if anything touches them.
class DataFile {
public:
    DataFile& app(const std::string& name, uint16_t flags);
    DataFile& app(const App& entry);
    DataFile& record_count(int16_t count);
    DataFile& header(uint16_t word);
    DataFile& trailer(std::vector<uint8_t> bytes);  // bytes after the records
    std::vector<uint8_t> bytes() const;

    // The same bytes with the uncloseable bit cleared in the given records.
    std::vector<uint8_t> patched(const std::vector<int>& indexes) const;

private:
    std::vector<App> apps_;
    bool count_given_ = false;
    int16_t count_ = 0;
    uint16_t header_ = 0x0203;
    std::vector<uint8_t> trailer_;
};

// A fresh directory that is removed with its contents.
class ScratchDrive {
public:
    ScratchDrive();
    ~ScratchDrive();
    ScratchDrive(const ScratchDrive&) = delete;
    ScratchDrive& operator=(const ScratchDrive&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path appmgr() const { return root_ / "_DAT" / "APPMGR.DAT"; }
    // Writes root/_DAT/APPMGR.DAT (other spellings through `relative`).
    void write_appmgr(const std::vector<uint8_t>& bytes,
                      const std::string& relative = "_DAT/APPMGR.DAT") const;
    std::vector<uint8_t> read(const std::string& relative = "_DAT/APPMGR.DAT") const;

private:
    std::filesystem::path root_;
};

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& file);

// Every regular file under dir (relative path -> bytes), except the trace
// the end-to-end runs write there; a directory is listed with no bytes as
// "name/", and anything else (a FIFO, device, a link to one, or a link
// loop) as "name|special", unread.
using FileTree = std::map<std::string, std::vector<uint8_t>>;
FileTree files_of(const std::filesystem::path& dir);
std::string read_file_text(const std::filesystem::path& file);

}  // namespace zt::e2e
