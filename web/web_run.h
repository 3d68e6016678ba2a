// One run of zebfix in the browser, as the executable runs for `zebfix
// --drive-c DRIVE_C --model MODEL --keys KEYS --display none`, or with the
// canvas as its display when the run is interactive: the same option
// parser, backup, program and summary. The data file is whatever the page
// put on the drive; standard output and the error stream go to the page.
#pragma once

#include <string>

namespace zw {

// Drive C:'s directory in the module's in-memory file system.
inline constexpr const char* DRIVE_C = "/drive";

// `model` and `keys` are the option values as typed; a bad one ends the run
// with the executable's usage message and its exit status. `force` is
// --force: a file that does not look like an application manager file is
// run on rather than refused.
int run_zebfix(const std::string& model, const std::string& keys, bool interactive, bool force);

}  // namespace zw
