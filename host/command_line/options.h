// The host's command line: the machine's configuration (drive C:, model,
// graphics service), the key script, the trace, screenshots and the display.
// The program itself reads no command line; these options set up the
// handheld it runs on.
//
// Every option is one entry of the option table (host/command_line/option_table.cpp);
// parsing, --help, the manual page and the shell completion all read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine_types.h"

namespace zh {

enum class DisplayChoice { automatic, window, braille, text, none };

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
    int scale = 0;  // 0: the largest from 1 to 4 that fits the desktop
    // For crash tests: the machine kills itself after this many bytes written.
    std::optional<size_t> crash_after_bytes;
    // For tests: this write to the program's files (from 1) lands at the
    // file's end instead of its place, as some FUSE drivers put writes.
    std::optional<size_t> misplace_write;
    // For tests: this sync of a write to the program's files (from 1) fails,
    // as on a disk that could not take the bytes.
    std::optional<size_t> fail_sync;
    bool demo = false;
    bool list = false;
    bool help = false;
    bool version = false;
    // A lone copy of the data file, presented as C:\_DAT\APPMGR.DAT on an
    // otherwise empty drive C:.
    std::optional<std::filesystem::path> file;
    bool dry_run = false;    // patch a private copy; the real file stays as it is
    bool no_backup = false;  // no backup before a run that may write
    bool quiet = false;      // no summary after the run
    bool yes = false;        // every key wait the script does not answer gets Enter
    // Run on a data file that does not look like an application manager file.
    bool force = false;
};

struct ParsedOptions {
    HostOptions options;
    std::string error;  // empty when the command line was good
};

inline constexpr int MAX_SCALE = 16;

// Who an option is for: user options appear in --help, the manual page and
// the completion; test options work the same but are documented only in
// docs/options.md's section on them.
enum class Audience { user, test };

// What the shell completes after an option that takes a value.
enum class ValueCompletion { none, directory, file, choices };

// Applies an option's value (empty for a switch) to the options; false with
// a message in error for a bad value.
using OptionHandler = bool (*)(const std::string& value, HostOptions& options, std::string& error);

struct OptionSpec {
    const char* name;                           // "--drive-c"
    const char* alias;                          // another spelling ("-h"), or nullptr
    const char* value_name;                     // "DIR"; nullptr for a switch or a choice
    std::span<const std::string_view> choices;  // the values a choice option takes
    ValueCompletion completion;
    bool zebfix_only;  // false: every program on the machine offers it
    Audience audience;
    const char* group;  // the --help heading it is listed under
    // One or more paragraphs separated by '\n'; wrapped to fit the width.
    const char* help;
    OptionHandler handle;

    bool takes_value() const { return value_name != nullptr || !choices.empty(); }
    bool offered_in(OptionSet set) const { return !zebfix_only || set == OptionSet::zebfix; }
};

// Every option, in the order --help lists them (entries of one group
// together).
std::span<const OptionSpec> option_table();

// How an option's value is written in --help and the manual page: the
// value name, or the choices joined by '|'.
std::string value_synopsis(const OptionSpec& option);

struct ExitCodeNote {
    int code;
    const char* meaning;
    std::optional<OptionSet> only;  // the one program set that gives it; none: every one
};

// The exit codes of the given programs, in the order --help lists them.
std::vector<ExitCodeNote> exit_code_notes(OptionSet set);

// Parses the arguments after the program name.
ParsedOptions parse_options(std::span<const std::string> args, OptionSet set);

// The --help text.
std::string help_text(std::string_view program, OptionSet set);

// The --version line, "zebfix 1.2.3".
std::string version_text(std::string_view program);

// The version of the build, from the CMake project.
std::string_view project_version();

// The short usage message for a bad command line.
std::string usage_message(std::string_view program, std::string_view error);

// Parses argv into options. Returns the exit status when the command line
// is all the run there is: a usage error (reported on the error stream),
// --help or --version (printed); nothing when the program should run.
std::optional<int> read_command_line(int argc, char** argv, std::string_view program, OptionSet set,
                                     HostOptions& options);

}  // namespace zh
