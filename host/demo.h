// --demo: the program run on a fresh temporary drive C: holding a sample
// APPMGR.DAT, then a before/after table of its records on standard output.
// The temporary drive is removed afterwards.
#pragma once

#include <functional>

#include "host/options.h"

namespace zh {

// Runs program on the sample drive with the other options as given and
// gives the program's exit status.
int run_demo(const HostOptions& options, const std::function<void()>& program);

}  // namespace zh
