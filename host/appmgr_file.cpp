#include "host/appmgr_file.h"

#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <memory>

#include "host/host_path.h"
#include "machine/ascii.h"
#include "machine/drive.h"
#include "machine/host_calls.h"
#include "shell/patch.h"

namespace zh {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

uint16_t word_at(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

bool AppEntry::uncloseable() const { return (flags & APP_UNCLOSEABLE) != 0; }

bool read_appmgr(const std::filesystem::path& drive_c, AppmgrContents& contents,
                 std::string& error) {
    contents = AppmgrContents{};
    zm::DriveEntry opened = zm::Drive(drive_c).open_file(APPMGR_PATH, O_RDONLY);
    if (!opened) {
        error = std::string(APPMGR_PATH) + " " + zm::drive_error_text(opened.error) +
                " (drive C: is " + absolute_or_given(drive_c).string() + ")";
        return false;
    }
    // Reading while a patch runs is allowed, but said. The lock is only
    // probed, so a listing never keeps a patch run from opening the file.
    const bool in_use = zm::host_calls::locked_for_update(opened.fd.get());
    if (!read_appmgr_from(std::move(opened.fd), opened.host_path, contents, error)) return false;
    contents.in_use = in_use;
    return true;
}

bool read_appmgr_from(zm::UniqueFd fd, const std::filesystem::path& file,
                      AppmgrContents& contents, std::string& error) {
    contents = AppmgrContents{};
    contents.host_path = file;
    std::unique_ptr<FILE, FileCloser> in(fd.valid() ? fdopen(fd.get(), "rb") : nullptr);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    fd.release();  // the stream closes it
    unsigned char header[APP_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, in.get()) != sizeof header) {
        error = file.string() + " is shorter than its 4-byte header";
        return false;
    }
    contents.record_count = static_cast<int16_t>(word_at(header + 2));

    // The records follow each other, so reading on from the header visits
    // each at its true position, also past the first 64 KiB.
    unsigned char record[APP_RECORD_SIZE];
    for (int i = 0; i < contents.record_count; ++i) {
        if (std::fread(record, 1, sizeof record, in.get()) != sizeof record) {
            contents.short_file = true;
            break;
        }
        AppEntry entry;
        entry.index = i;
        entry.flags = word_at(record + offsetof(AppRecord, flags));
        const char* name = reinterpret_cast<const char*>(record + offsetof(AppRecord, name));
        size_t length = 0;
        while (length < APP_NAME_SIZE && name[length]) ++length;
        entry.name.assign(name, length);
        contents.records.push_back(std::move(entry));
    }
    if (std::ferror(in.get())) {
        error = "cannot read " + file.string();
        return false;
    }
    return true;
}

std::string printable_name(const std::string& name) { return zm::printable_ascii(name); }

}  // namespace zh
