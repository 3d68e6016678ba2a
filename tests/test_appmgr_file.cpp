// The content check a data file passes before a run: every record it counts
// must hold an application's name (a terminating NUL, no control byte
// before it). Every file the program itself writes passes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/records/appmgr_file.h"
#include "host/records/sample_appmgr.h"
#include "shell/patch.h"
#include "system/unique_fd.h"

namespace {

constexpr size_t NAME_OFFSET = 10;

// A record whose name field holds `name` and then `rest` (repeated to the
// field's end).
std::vector<unsigned char> record_with(const std::string& name, char rest) {
    std::vector<unsigned char> record(APP_RECORD_SIZE, 0x10);
    std::memset(record.data() + NAME_OFFSET, rest, APP_NAME_SIZE);
    std::memcpy(record.data() + NAME_OFFSET, name.data(), name.size());
    return record;
}

TEST(NameField, OnlyAnApplicationsNamePasses) {
    struct Case {
        std::string name;
        char rest;
        const char* problem;  // after "...index 3: its ", or nullptr
    };
    const Case cases[] = {
        {"", '\0', nullptr},
        {"Filer", '\0', nullptr},
        {std::string(104, 'M'), '\0', nullptr},
        {"Caf\x82 \xFF", '\0', nullptr},                    // code page letters
        {std::string("Ok\0\x01\x1b", 5), '\x02', nullptr},  // control bytes after the NUL
        {std::string(105, 'M'), 'M', "105-byte name field has no terminating NUL"},
        {"Spaces", ' ', "105-byte name field has no terminating NUL"},
        {"Tab\there", '\0', "name holds the control byte 09h before its terminating NUL"},
        {"\x1b[2J", '\0', "name holds the control byte 1Bh before its terminating NUL"},
        {"Rub\x7f", '\0', "name holds the control byte 7Fh before its terminating NUL"},
        {"Line\r\n", '\0', "name holds the control byte 0Dh before its terminating NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> record = record_with(c.name, c.rest);
        const std::string problem = zh::name_field_problem(record.data(), 3);
        if (c.problem) {
            EXPECT_EQ(problem,
                      std::string("holds no application record at index 3: its ") + c.problem);
        } else {
            EXPECT_EQ(problem, "");
        }
    }
}

// An anonymous file holding bytes, for the check that reads a descriptor.
zm::UniqueFd file_of(const std::vector<uint8_t>& bytes) {
    zm::UniqueFd fd(memfd_create("appmgr", MFD_CLOEXEC));
    if (fd.valid() && !bytes.empty()) {
        EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    return fd;
}

// The demo's sample passes, and so does every file the program could make
// of it: patching clears flag bits only, in every combination of records.
TEST(ContentCheck, TheSampleAndEveryPatchOfItPass) {
    const std::vector<uint8_t> sample = zh::sample_appmgr_bytes();
    const int count = sample[2] | (sample[3] << 8);
    ASSERT_GT(count, 0);
    for (int mask = 0; mask < (1 << count); ++mask) {
        std::vector<uint8_t> bytes = sample;
        for (int i = 0; i < count; ++i)
            if (mask & (1 << i))
                bytes[APP_HEADER_SIZE + i * APP_RECORD_SIZE + 6] &= ~APP_UNCLOSEABLE;
        const zm::UniqueFd fd = file_of(bytes);
        std::string problem = "unset";
        ASSERT_TRUE(zh::appmgr_problem(fd.get(), problem));
        EXPECT_EQ(problem, "") << "patched as " << mask;
    }
}

// The first record that is no application's is named; records past the
// count are not looked at, and a short file is its shortfall.
TEST(ContentCheck, NamesTheFirstBadRecordTheFileCounts) {
    const std::vector<unsigned char> good = record_with("Filer", '\0');
    const std::vector<unsigned char> bad = record_with("Tab\there", '\0');
    const auto file = [](int16_t count, const std::vector<std::vector<unsigned char>>& records) {
        std::vector<uint8_t> bytes = {0x03, 0x02, static_cast<uint8_t>(count & 0xFF),
                                      static_cast<uint8_t>(count >> 8)};
        for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"the second bad", file(3, {good, bad, bad}),
         "holds no application record at index 1: its name holds the control byte 09h before "
         "its terminating NUL"},
        {"a bad record past the count", file(1, {good, bad}), ""},
        {"a negative count", file(-1, {bad}), ""},
        {"cut short", file(3, {bad, bad}),
         "counts 3 records, but its 234 bytes hold only 2 whole ones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zm::UniqueFd fd = file_of(c.bytes);
        std::string problem;
        ASSERT_TRUE(zh::appmgr_problem(fd.get(), problem));
        EXPECT_EQ(problem, c.problem);
    }
}

}  // namespace
