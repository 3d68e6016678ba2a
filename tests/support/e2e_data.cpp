/*
 * Assembles data files in memory, puts them on temporary drives and reads files back for
 * comparison. DataFile's setters only store values and return the object for chaining; bytes()
 * lays out the whole file anew on each call, and patched() starts from that same layout.
 * ScratchDrive owns a directory from construction to destruction, and its reads go through the
 * same helpers that files_of uses to take a snapshot of a tree.
 */
#include "support/e2e_data.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zt::e2e {

namespace {

constexpr size_t RECORD_SIZE = 115;
constexpr size_t NAME_OFFSET = 10;
constexpr size_t NAME_SIZE = 105;
constexpr size_t FLAGS_OFFSET = 6;
constexpr uint16_t UNCLOSEABLE = 0x0010;

}  // namespace

DataFile& DataFile::app(const std::string& name, uint16_t flags) {
    return app(App{name, flags, true});
}

DataFile& DataFile::app(const App& entry) {
    apps_.push_back(entry);
    return *this;
}

DataFile& DataFile::record_count(int16_t count) {
    count_given_ = true;
    count_ = count;
    return *this;
}

DataFile& DataFile::header(uint16_t word) {
    header_ = word;
    return *this;
}

DataFile& DataFile::trailer(std::vector<uint8_t> bytes) {
    trailer_ = std::move(bytes);
    return *this;
}

std::vector<uint8_t> DataFile::bytes() const {
    std::vector<uint8_t> out;
    auto word = [&](uint16_t value) {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>(value >> 8));
    };
    word(header_);
    // The separate flag lets a test ask for any count, zero included: record_count(0) with two
    // apps writes 0, not 2.
    word(static_cast<uint16_t>(count_given_ ? count_ : static_cast<int16_t>(apps_.size())));
    for (size_t i = 0; i < apps_.size(); ++i) {
        const App& entry = apps_[i];
        std::vector<uint8_t> record(RECORD_SIZE, 0);
        for (size_t b = 0; b < FLAGS_OFFSET; ++b) record[b] = static_cast<uint8_t>(0xA0 + i + b);
        record[FLAGS_OFFSET] = static_cast<uint8_t>(entry.flags & 0xFF);
        record[FLAGS_OFFSET + 1] = static_cast<uint8_t>(entry.flags >> 8);
        record[8] = static_cast<uint8_t>(0x5A ^ i);
        record[9] = 0xC3;
        // A terminated name is cut to 104 characters, so at least one zero of the cleared record
        // stays behind it. "Filer" fills record bytes 10 to 14, keeps the zero at 15 and gets '#'
        // from 16 to 114.
        std::string name = entry.name.substr(0, entry.terminated ? NAME_SIZE - 1 : NAME_SIZE);
        if (!entry.terminated) name.resize(NAME_SIZE, 'X');
        for (size_t c = 0; c < name.size(); ++c)
            record[NAME_OFFSET + c] = static_cast<uint8_t>(name[c]);
        // Bytes after the terminator are not part of the name; give them
        // something a reader past the zero would show.
        if (entry.terminated)
            for (size_t c = name.size() + 1; c < NAME_SIZE; ++c) record[NAME_OFFSET + c] = '#';
        out.insert(out.end(), record.begin(), record.end());
    }
    out.insert(out.end(), trailer_.begin(), trailer_.end());
    return out;
}

std::vector<uint8_t> DataFile::patched(const std::vector<int>& indexes) const {
    std::vector<uint8_t> out = bytes();
    // Record 1 has its flags at 4 + 115 + 6 = 125. The mask works on the low byte alone, where bit
    // 4 lies, and at() throws if the offset is past the end.
    for (int i : indexes)
        out.at(4 + RECORD_SIZE * static_cast<size_t>(i) + FLAGS_OFFSET) &= ~UNCLOSEABLE;
    return out;
}

ScratchDrive::ScratchDrive() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place and creates the
    // directory, so root_ can only be taken from the string after the call.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zebfix-e2e-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

ScratchDrive::~ScratchDrive() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void ScratchDrive::write_appmgr(const std::vector<uint8_t>& bytes,
                                const std::string& relative) const {
    std::filesystem::path file = root_ / relative;
    // The relative path may name directories that do not exist yet, and ofstream would not create
    // them.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ScratchDrive::read(const std::string& relative) const {
    return read_file_bytes(root_ / relative);
}

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& file) {
    std::string text = read_file_text(file);
    return std::vector<uint8_t>(text.begin(), text.end());
}

FileTree files_of(const std::filesystem::path& dir) {
    FileTree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        // Names are relative to dir, so only a trace.txt directly in it is skipped.
        if (name == "trace.txt") continue;
        // A link that leads round (or nowhere) has no status to follow.
        std::error_code ec;
        if (entry.is_directory(ec)) {
            // Indexing alone inserts the entry with no bytes. A link to a directory is listed here
            // too, but the iterator does not descend into it.
            tree[name + "/"];
        } else if (entry.is_regular_file(ec)) {
            tree[name] = read_file_bytes(entry.path());
        } else {
            // A FIFO or device (or a link to one, or a link loop) is named,
            // never read: reading could wait forever or never end.
            tree[name + "|special"];
        }
    }
    return tree;
}

std::string read_file_text(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace zt::e2e
