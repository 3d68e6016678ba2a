// Reading C:\_DAT\APPMGR.DAT on the host side, for --list and the run's
// before/after table. Reads only; record positions are the true ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system/unique_fd.h"

namespace zh {

struct AppEntry {
    int index = 0;
    uint16_t flags = 0;
    std::string name;  // up to the terminator, or all 105 bytes without one
    bool uncloseable() const;
};

struct AppmgrContents {
    std::filesystem::path host_path;  // where the drive's file lies
    int16_t record_count = 0;
    std::vector<AppEntry> records;  // the whole records of the first record_count
    bool short_file = false;        // fewer whole records than record_count
};

// Reads an APPMGR.DAT already opened for reading (a lone file, a private
// copy); file is the host path it is known by. False as above.
bool read_appmgr_from(zm::UniqueFd fd, const std::filesystem::path& file, AppmgrContents& contents,
                      std::string& error);

// The whole 115-byte records a file of size bytes holds after its header
// (none when it has no whole header).
uintmax_t whole_records(uintmax_t size);

// A number of bytes as it is printed for the owner: "5,100 bytes", "1 byte".
std::string byte_count(uintmax_t size);

// What is wrong with a data file of size bytes whose header counts
// record_count records (nothing given: the header is not whole), said after
// the file's name: "counts 29281 records, but its 5,100 bytes hold only 44
// whole ones", or "has 3 bytes, fewer than its 4-byte header". Empty when
// the file holds every record it counts (a count of 0 or below counts none;
// data after the records is allowed, as a palmtop's own file has).
std::string shortfall(uintmax_t size, std::optional<int16_t> record_count);

// The size and the record count of the regular file open at fd, read
// without moving its position; false when it cannot be read.
bool appmgr_shape(int fd, uintmax_t& size, std::optional<int16_t>& record_count);

// The bytes of a file of size bytes that follow the records it counts
// (after the header, for a count of 0 or below); 0 when it does not hold
// them all.
uintmax_t bytes_after_records(uintmax_t size, int16_t record_count);

// What is wrong with the record at index, said after "it ", when its
// 105-byte name field is no application's name: no terminating NUL, or a
// control byte before it. Empty for a name the program could have been
// given (any bytes from 20h up, or none at all).
std::string name_field_problem(const unsigned char* record, int index);

// What is wrong with the regular file open at fd, said after "it ": its
// shortfall, else the first record it counts whose name field is no
// application's. Empty when it looks like an application manager file.
// Read without moving its position; false when it cannot be read.
bool appmgr_problem(int fd, std::string& problem);

// Why the file named `file` is not patched without --force, for its
// shortfall: "FILE does not look like an application manager file: it
// counts ...; copy it off the palmtop again, or give --force ...". With
// `forced`, it ends by saying that --force was given instead.
std::string not_appmgr_text(const std::string& file, const std::string& shortfall,
                            bool forced = false);

// A name for printing: bytes outside 32..126 as \xHH.
std::string printable_name(const std::string& name);

}  // namespace zh
