// One zebfix run from its settings: prepare the drive and its data file,
// open the session, back up the data file, run the program, report what it
// did.
#pragma once

#include "host/run/run_settings.h"

namespace zh {

// The exit status: the program's, EXIT_MACHINE_ERROR when the run could
// not start, or EXIT_FILE_REPLACED where the program's was 0.
int run_zebfix(const RunSettings& settings);

}  // namespace zh
