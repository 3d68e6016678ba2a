#include "machine/null_device.h"

#include <fcntl.h>

namespace zm {

FILE* open_null_device(int access) {
    static constexpr cookie_io_functions_t io = {
        [](void*, char*, size_t) -> ssize_t { return 0; },
        [](void*, const char*, size_t size) -> ssize_t { return static_cast<ssize_t>(size); },
        [](void*, off64_t* offset, int) {
            *offset = 0;
            return 0;
        },
        nullptr,
    };
    const char* mode = "r";
    if ((access & O_ACCMODE) == O_WRONLY) mode = "w";
    if ((access & O_ACCMODE) == O_RDWR) mode = "r+";
    FILE* stream = fopencookie(nullptr, mode, io);
    // Unbuffered, as the program's files are: each fwrite is answered by
    // the device.
    if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace zm
