#include "host/run/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "machine/machine.h"

namespace zh {

void open_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is fd itself, the ones below being open.
        const int opened = open("/dev/null", O_RDWR);
        if (opened == fd) continue;
        // Without /dev/null nothing can be made safe: stop before any file
        // is opened onto a standard stream's number.
        if (opened < 0 || dup2(opened, fd) != fd) std::_Exit(zm::EXIT_MACHINE_ERROR);
        close(opened);
    }
}

}  // namespace zh
