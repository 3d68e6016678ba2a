// Whole small files read and written through descriptors, for the backup and
// the private copies.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zh {

// The bytes and permission bits of the regular file open at fd, read from
// its start; false with a message (naming file) for anything else or when
// it cannot be read.
bool read_open_file(int fd, const std::filesystem::path& file, std::vector<uint8_t>& bytes,
                    mode_t& mode, std::string& error);

// Writes all bytes at the descriptor's position; false with errno set.
bool write_all(int fd, const std::vector<uint8_t>& bytes);

}  // namespace zh
