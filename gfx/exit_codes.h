// The exit codes: the library's own (no resource, a full key queue) and the
// patch run's. The host reads them to explain a failed run.
#pragma once

#include <cstdint>

enum : int16_t {
    EXIT_DONE = 0,              // the patch run completed
    EXIT_NO_RESOURCE = 1,       // no graphics service at start, or no memory for a window
    EXIT_USER_ABORT = 2,        // the welcome box was answered with its second button
    EXIT_OPEN_FAILED = 3,       // the data file could not be opened for update
    EXIT_READ_ERROR = 4,        // a record read delivered less than one whole record
    EXIT_WRITE_ERROR = 5,       // a record write did not write one whole record
    EXIT_KEY_QUEUE_FULL = 255,  // a key sequence was pushed onto a full key queue
};
