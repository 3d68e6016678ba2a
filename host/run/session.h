// One run of a handheld program on a machine set up from the host options:
// drive C:, model, graphics service, environment, key script, trace,
// screenshots and display. Everything opened for the run is closed again
// before it returns, whichever way the program ended.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/command_line/options.h"
#include "host/display/key_line.h"
#include "machine/machine.h"

namespace zh {

// Whether dir can serve as drive C: (an existing, readable directory).
bool check_drive(const std::filesystem::path& dir, std::string& error);

// Drive C: as a run sees it: a host directory (empty: a drive with nothing
// on it) and maybe one host file placed on it.
struct SessionDrive {
    std::filesystem::path root;
    std::optional<zm::PlacedFile> placed_file;
    // A data file that is not on the drive (zebfix --file): the host's
    // outputs keep off it as they keep off the drive's.
    std::filesystem::path lone_file;
    // The last step before the program starts, once the outputs are set up
    // (zebfix's backup); false ends the run there as a set-up failure, with
    // the step's own message.
    std::function<bool()> before_program;
};

struct SessionResult {
    // The program's exit status (0 when it returned without exiting), or
    // EXIT_MACHINE_ERROR when the machine could not be set up.
    int status = 0;
    bool program_ran = false;
    size_t files_opened = 0;        // by the program
    size_t files_open_at_exit = 0;  // of those, still open when it exited
    // Writes to the program's files that the host reported done but that
    // did not read back as written.
    size_t writes_not_read_back = 0;
};

// Runs program on the machine the options describe. Set-up failures are
// reported on the error stream; `name` labels them and the window title.
// `keys` tells the displays how the program's boxes are answered.
SessionResult run_session(const HostOptions& options, const std::string& name, const BoxKeys& keys,
                          const std::function<void()>& program);
// The same on the given drive C: instead of the options' --drive-c.
SessionResult run_session(const HostOptions& options, const SessionDrive& drive,
                          const std::string& name, const BoxKeys& keys,
                          const std::function<void()>& program);

}  // namespace zh
