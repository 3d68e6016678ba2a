#include "host/records/sample_appmgr.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "shell/patch.h"

namespace zh {

namespace {

constexpr uint16_t SAMPLE_HEADER = 0x0102;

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

}  // namespace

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

}  // namespace zh
