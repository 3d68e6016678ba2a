// What a run is set up from: the command line's options turned once into
// what each part of the run needs (where the data file is and how it may be
// used, the machine and the outputs around it, and what zebfix does before
// and after the program), so that no part reads the raw options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/options.h"
#include "machine/machine.h"

namespace zh {

// Where the data file is and how it may be used.
struct DataFileSettings {
    RunKind kind = RunKind::patch;
    std::filesystem::path drive_c = ".";
    bool drive_c_given = false;                 // else "." is drive C:
    std::optional<std::filesystem::path> file;  // a lone data file (--file)
    bool force = false;  // run on a file that does not look like the palmtop's
};

// The machine a program runs on and the outputs opened around it.
struct SessionSettings {
    zm::Model model = zm::Model::hp100;
    zm::GraphicsPresence graphics = zm::GraphicsPresence::present;
    std::vector<uint16_t> keys;        // the key script
    bool enter_answers_waits = false;  // a wait the script leaves gets Enter (--yes)
    // For crash tests: the machine kills itself after this many bytes written.
    std::optional<size_t> crash_after_bytes;
    // For tests: this write to the program's files (from 1) lands at the
    // file's end instead of its place.
    std::optional<size_t> misplace_write;
    // For tests: this sync of a write to the program's files (from 1) fails.
    std::optional<size_t> fail_sync;
    std::optional<std::filesystem::path> trace_file;
    std::optional<std::filesystem::path> screenshots_dir;
    DisplayChoice display = DisplayChoice::automatic;
    int scale = 0;  // 0: the largest that fits the desktop
    // The program's exit comes back to the session in a jump rather than
    // by unwinding (MachineConfig::exit_jumps): the program is the
    // library's plain records and holds nothing that needs releasing.
    bool exit_jumps = true;
};

// One zebfix run.
struct RunSettings {
    DataFileSettings data;
    SessionSettings session;
    bool backup = true;   // the file is backed up before a run that may write it
    bool summary = true;  // the records are shown after the run
};

// The settings for the options, with the key files read; nothing, with a
// message in error, when a key file cannot be read or is no key script.
std::optional<RunSettings> run_settings(const HostOptions& options, std::string& error);

// The same for a program's main: nothing when the settings are made, else
// the exit status after the usage message for the error.
std::optional<int> read_run_settings(const HostOptions& options, std::string_view program,
                                     RunSettings& settings);

}  // namespace zh
