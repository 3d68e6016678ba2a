// Reading a --keys-file: a regular file of at most KEY_FILE_MAX_BYTES.
#pragma once

#include <cstddef>
#include <string>

namespace zh {

// Far more than any key script needs, and little enough to hold in memory.
constexpr size_t KEY_FILE_MAX_BYTES = 16 * 1024 * 1024;

// The whole file, or false with a message saying why not. A directory, a
// device, a FIFO or a socket is refused without reading it (a FIFO would
// block, a device might never end), and so is a file over the cap.
bool read_key_file(const std::string& path, std::string& text, std::string& error);

}  // namespace zh
