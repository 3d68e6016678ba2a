// One zebfix run from the command line's options: read them, prepare the
// drive and its data file, open the session, back up the data file, run
// the program, report what it did.
#pragma once

#include "host/command_line/options.h"

namespace zh {

// The exit status: the program's, or EXIT_MACHINE_ERROR when the run could
// not start.
int run_zebfix(const HostOptions& options);

}  // namespace zh
