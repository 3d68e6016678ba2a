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

#include "host/command_line/key_file.h"
#include "host/display/display_choice.h"
#include "machine/machine_types.h"

namespace zh {

// What the run does with the data file.
enum class RunKind {
    patch,    // the program patches the owner's file
    dry_run,  // it patches a private copy; the owner's file stays as it is
    demo,     // it patches a sample in a temporary file
    list,     // no program runs: the records are only listed
};

// The data file's path named another file after the run than the file it
// patched: the file there now was not patched (EX_TEMPFAIL: run again).
constexpr int EXIT_FILE_REPLACED = 75;

// zebfix offers --demo and --list on top of the machine options; the
// example programs offer the machine options only.
enum class OptionSet { zebfix, machine_only };

struct HostOptions {
    std::filesystem::path drive_c = ".";
    bool drive_c_given = false;
    zm::Model model = zm::Model::hp100;
    zm::GraphicsPresence graphics = zm::GraphicsPresence::present;
    std::vector<KeySource> keys;  // --keys and --keys-file, in command-line order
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
    RunKind kind = RunKind::patch;  // --dry-run, --demo or --list; one at most
    bool help = false;
    bool version = false;
    // A lone copy of the data file, presented as C:\_DAT\APPMGR.DAT on an
    // otherwise empty drive C:.
    std::optional<std::filesystem::path> file;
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

// Applies an option's value to the options; false with a message in error
// for a bad value, which the parser puts after the option's name ("needs a
// directory" for --drive-c).
using OptionHandler = bool (*)(const std::string& value, HostOptions& options, std::string& error);

// One option. A switch sets its flag or its run kind; an option with a
// value has a handler.
struct OptionSpec {
    const char* name;                                // "--drive-c"
    const char* alias = nullptr;                     // another spelling ("-h")
    const char* value_name = nullptr;                // "DIR"; none for a switch or a choice
    std::span<const std::string_view> choices = {};  // the values a choice option takes
    ValueCompletion completion = ValueCompletion::none;
    bool zebfix_only = false;  // false: every program on the machine offers it
    Audience audience = Audience::user;
    const char* group = nullptr;  // the --help heading it is listed under
    // One or more paragraphs separated by '\n'; wrapped to fit the width.
    const char* help = nullptr;
    bool HostOptions::*flag = nullptr;           // the field a plain switch sets
    std::optional<RunKind> mode = std::nullopt;  // the run a mode's switch asks for
    OptionHandler handle = nullptr;
    // Given again, it adds to what it gave (key scripts join in order); any
    // other option given twice is refused, as which was meant cannot be told.
    bool repeatable = false;
    // What a bad value is, when its errors read "bad key script in --keys:
    // ..." rather than follow the name.
    const char* bad_value = nullptr;

    bool takes_value() const { return value_name != nullptr || !choices.empty(); }
    bool offered_in(OptionSet set) const { return !zebfix_only || set == OptionSet::zebfix; }
};

// Every option, in the order --help lists them (entries of one group
// together).
std::span<const OptionSpec> option_table();

// Two options that cannot be given together, and what is said when they are.
struct OptionConflict {
    const char* first;
    const char* second;
    const char* error;
};

// Every such pair, in the order they are checked.
std::span<const OptionConflict> option_conflicts();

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
