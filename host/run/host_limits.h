// The host's own resource limits in its messages: a failure that a limit
// explains names the limit, and host memory that runs out is reported, not
// left to end the process.
#pragma once

#include <string>

namespace zh {

// The text for a failed call's errno: its own words, followed, when a
// resource limit explains it, by that limit (the open-files limit for
// EMFILE, the system's table for ENFILE, the address-space limit for
// ENOMEM), or by what the host refused (a path too long, a link loop).
std::string error_text(int error);

// Whether the open-files limit leaves a descriptor for `needed` more opens
// beside those open now; when not, the reason naming the limit.
bool descriptors_to_spare(int needed, std::string& reason);

// Sets memory aside that is given back when the host's memory first runs
// out, so that std::bad_alloc can still be thrown and the run unwinds,
// closing what it opened, to the handler that reports it. False when even
// that much cannot be had.
bool set_aside_memory_reserve();

// Says that the host ran out of memory, on the error stream, without
// needing any, with the address-space limit in KiB (as ulimit -v takes
// it); gives the exit status for it.
int report_out_of_memory(const char* name);

}  // namespace zh
