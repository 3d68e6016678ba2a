// One run of a handheld program on a machine set up from the host options:
// drive C:, model, graphics service, environment, key script, trace,
// screenshots and display. Everything opened for the run is closed again
// before it returns, whichever way the program ended.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "host/options.h"

namespace zh {

// Whether dir can serve as drive C: (an existing, readable directory).
bool check_drive(const std::filesystem::path& dir, std::string& error);

struct SessionResult {
    // The program's exit status (0 when it returned without exiting), or
    // EXIT_MACHINE_ERROR when the machine could not be set up.
    int status = 0;
    bool program_ran = false;
};

// Runs program on the machine the options describe. Set-up failures are
// reported on the error stream; `name` labels them and the window title,
// which also tells `answer_keys`: how the program's boxes are answered.
SessionResult run_session(const HostOptions& options, const std::string& name,
                          std::string_view answer_keys, const std::function<void()>& program);

}  // namespace zh
