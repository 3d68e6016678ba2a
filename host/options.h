// The host's command line: the machine's configuration (drive C:, model,
// graphics service), the key script, the trace, screenshots and the display.
// The program itself reads no command line; these options set up the
// handheld it runs on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace zh {

enum class DisplayChoice { automatic, window, terminal, none };

// zebfix offers --demo and --list on top of the machine options; the
// example programs offer the machine options only.
enum class OptionSet { zebfix, machine_only };

struct HostOptions {
    std::filesystem::path drive_c = ".";
    bool drive_c_given = false;
    zm::Model model = zm::Model::hp100;
    zm::GraphicsPresence graphics = zm::GraphicsPresence::present;
    std::vector<uint16_t> keys;  // --keys and --keys-file, in command-line order
    std::optional<std::filesystem::path> trace_file;
    std::optional<std::filesystem::path> screenshots_dir;
    DisplayChoice display = DisplayChoice::automatic;
    int scale = 2;
    // For crash tests: the machine kills itself after this many bytes written.
    std::optional<size_t> crash_after_bytes;
    bool demo = false;
    bool list = false;
    bool help = false;
};

struct ParsedOptions {
    HostOptions options;
    std::string error;  // empty when the command line was good
};

inline constexpr int MAX_SCALE = 16;

// Parses the arguments after the program name.
ParsedOptions parse_options(std::span<const std::string> args, OptionSet set);

// The --help text.
std::string help_text(std::string_view program, OptionSet set);

// The short usage message for a bad command line.
std::string usage_message(std::string_view program, std::string_view error);

}  // namespace zh
