// DOS's NUL device as a stream: reads end at once, writes are taken and
// dropped, and a seek succeeds and leaves it where it always is, at 0.
#pragma once

#include <cstdio>

namespace zm {

// A stream on the NUL device, readable and writable as the open(2) access
// mode says (O_RDONLY, O_WRONLY or O_RDWR); null when none can be made.
FILE* open_null_device(int access);

}  // namespace zm
