/*
 * Reads the 4-byte header and the 115-byte records behind it, and judges whether a file looks
 * whole and plausible. Two paths do this separately: read_appmgr_from takes over a descriptor and
 * streams the records into AppmgrContents, while appmgr_problem borrows one and uses pread. The
 * second gets size and count from appmgr_shape, tries shortfall first, and looks at name fields
 * only once the file is known to hold every record it counts. The problem texts are fragments that
 * not_appmgr_text can finish into a sentence.
 */
#include "host/records/appmgr_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "shell/patch.h"
#include "system/ascii.h"

namespace zh {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Puts a little-endian word together byte by byte, so the host's own byte order does not matter:
// 2Ch 01h gives 012Ch, 300.
uint16_t word_at(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

bool AppEntry::uncloseable() const { return (flags & APP_UNCLOSEABLE) != 0; }

bool read_appmgr_from(zm::UniqueFd fd, const std::filesystem::path& file, AppmgrContents& contents,
                      std::string& error) {
    contents = AppmgrContents{};
    contents.host_path = file;
    // When fdopen fails the descriptor still belongs to fd, so it is released only once the stream
    // exists; without the release it would have two owners and be closed twice.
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
    // The count is signed: FFFFh reads as -1, and the loop then visits no record.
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
    // Reaching the end early only sets short_file; a stream error turns the short read into a
    // failure, with the records read so far still in contents.
    if (std::ferror(in.get())) {
        error = "cannot read " + file.string();
        return false;
    }
    return true;
}

// The check keeps the unsigned subtraction from wrapping for a file under 4 bytes. 118 bytes hold
// no whole record, 119 hold one.
uintmax_t whole_records(uintmax_t size) {
    const auto header = static_cast<uintmax_t>(APP_HEADER_SIZE);
    return size < header ? 0 : (size - header) / APP_RECORD_SIZE;
}

std::string byte_count(uintmax_t size) {
    std::string digits = std::to_string(size);
    // Works from the right, so a comma never shifts a place still to come: 1234567 becomes
    // 1234,567, then 1,234,567.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits + (size == 1 ? " byte" : " bytes");
}

std::string shortfall(uintmax_t size, std::optional<int16_t> record_count) {
    if (!record_count || size < static_cast<uintmax_t>(APP_HEADER_SIZE))
        return "has " + byte_count(size) + ", fewer than its 4-byte header";
    // Has to come before the cast below, which would turn a negative count into a huge one.
    if (*record_count <= 0) return {};
    const uintmax_t whole = whole_records(size);
    if (whole >= static_cast<uintmax_t>(*record_count)) return {};
    std::string held =
        whole == 0 ? std::string("no whole one")
                   : "only " + std::to_string(whole) + (whole == 1 ? " whole one" : " whole ones");
    return "counts " + std::to_string(*record_count) + " records, but its " + byte_count(size) +
           " hold " + held;
}

bool appmgr_shape(int fd, uintmax_t& size, std::optional<int16_t>& record_count) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<uintmax_t>(st.st_size);
    record_count.reset();
    unsigned char header[APP_HEADER_SIZE];
    ssize_t got = 0;
    do {
        got = ::pread(fd, header, sizeof header, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    // A shorter read still ends in success: the empty record_count tells shortfall that the header
    // is not whole.
    if (got == static_cast<ssize_t>(sizeof header))
        record_count = static_cast<int16_t>(word_at(header + 2));
    return true;
}

uintmax_t bytes_after_records(uintmax_t size, int16_t record_count) {
    const auto header = static_cast<uintmax_t>(APP_HEADER_SIZE);
    const uintmax_t records = record_count > 0 ? static_cast<uintmax_t>(record_count) : 0;
    // For 5,100 bytes and a count of 44, used is 4 + 44 * 115 = 5,064, which leaves 36.
    const uintmax_t used = header + records * APP_RECORD_SIZE;
    return size > used ? size - used : 0;
}

std::string name_field_problem(const unsigned char* record, int index) {
    const unsigned char* name = record + offsetof(AppRecord, name);
    const std::string which =
        "holds no application record at index " + std::to_string(index) + ": its ";
    for (int at = 0; at < APP_NAME_SIZE; ++at) {
        const unsigned char byte = name[at];
        // The first NUL ends the check: what follows it in the field is not looked at, and a NUL
        // in the first byte passes as an empty name.
        if (byte == 0) return {};
        if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02Xh", byte);
            return which + "name holds the control byte " + hex + " before its terminating NUL";
        }
    }
    return which + std::to_string(APP_NAME_SIZE) + "-byte name field has no terminating NUL";
}

bool appmgr_problem(int fd, std::string& problem) {
    uintmax_t size = 0;
    std::optional<int16_t> record_count;
    if (!appmgr_shape(fd, size, record_count)) return false;
    problem = shortfall(size, record_count);
    if (!problem.empty()) return true;
    // The file holds every record it counts: at most 32767 of them.
    unsigned char record[APP_RECORD_SIZE];
    // An empty shortfall means the header was whole, so record_count holds a value here.
    for (int i = 0; i < *record_count; ++i) {
        const off_t at = APP_HEADER_SIZE + static_cast<off_t>(i) * APP_RECORD_SIZE;
        size_t got = 0;
        while (got < sizeof record) {
            const ssize_t n =
                ::pread(fd, record + got, sizeof record - got, at + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            // Zero bytes here means the file shrank after its size was taken; that is reported as
            // unreadable, not as a problem.
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        problem = name_field_problem(record, i);
        if (!problem.empty()) return true;
    }
    return true;
}

std::string not_appmgr_text(const std::string& file, const std::string& shortfall, bool forced) {
    const std::string text =
        file + " does not look like an application manager file: it " + shortfall;
    if (forced) return text + "; --force was given, so a run patches it as it is";
    return text +
           "; copy it off the palmtop again, or give --force to run the program on it as it is";
}

std::string printable_name(const std::string& name) { return zm::printable_ascii(name); }

}  // namespace zh
