// The key script from --keys and --keys-file: a key file is a regular file
// of at most KEY_FILE_MAX_BYTES, read when the run's settings are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zh {

// Far more than any key script needs, and little enough to hold in memory.
constexpr size_t KEY_FILE_MAX_BYTES = 16 * 1024 * 1024;

// The whole file, or false with a message saying why not. A directory, a
// device, a FIFO or a socket is refused without reading it (a FIFO would
// block, a device might never end), and so is a file over the cap.
bool read_key_file(const std::string& path, std::string& text, std::string& error);

// One --keys script, parsed, or one --keys-file, by its path as given.
struct KeySource {
    std::vector<uint16_t> keys;
    std::optional<std::string> file;
};

// Adds the keys of a script to keys; false with the script's error, and
// the key meant where a name is another program's, when it is no key script.
bool add_key_script(std::string_view script, std::vector<uint16_t>& keys, std::string& error);

// The keys of every source in command-line order, the key files read;
// false with a message when a file cannot be read or is no key script.
bool key_script(const std::vector<KeySource>& sources, std::vector<uint16_t>& keys,
                std::string& error);

}  // namespace zh
