// Standard streams a process may start without.
#pragma once

namespace zh {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first in main: a closed descriptor would otherwise be the number the next
// open gets, and the error stream would write into that file (the data file,
// a trace).
void open_missing_standard_streams();

}  // namespace zh
