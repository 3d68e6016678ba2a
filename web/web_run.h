// One run of ZEBFIX in the browser: the machine set up as the executable
// sets it up for `--drive-c DRIVE_C --model MODEL --keys KEYS --display
// none`, with the page's canvas and keyboard attached when the run is
// interactive. The data file is whatever the page put on the drive.
#pragma once

#include <string>

#include "machine/machine.h"

namespace zw {

// Drive C:'s directory in the module's in-memory file system.
inline constexpr const char* DRIVE_C = "/drive";

struct WebRunResult {
    int status = 0;       // the exit status the executable would give
    std::string err;      // what it would write on its error stream
    std::string summary;  // the records before and after, as the demo prints them
};

// `model` and `keys` are the option values as typed; a bad one ends the run
// with the executable's usage message and EXIT_USAGE. `device` is null for
// a run on the key script alone.
WebRunResult run_zebfix(const std::string& model, const std::string& keys, zm::KeyDevice* device);

}  // namespace zw
