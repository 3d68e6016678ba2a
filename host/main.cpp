// zebfix: the simulated handheld with ZEBFIX loaded. The options set up the
// machine; the program itself reads no command line.
#include <signal.h>

#include <cstdio>
#include <new>

#include "host/command_line/options.h"
#include "host/records/list.h"
#include "host/run/run_settings.h"
#include "host/run/std_streams.h"
#include "host/run/zebfix_run.h"
#include "machine/machine.h"

int main(int argc, char** argv) {
    zh::open_missing_standard_streams();
    // A write past the file-size limit fails with EFBIG and is reported
    // like any failed write, instead of ending the process unannounced.
    signal(SIGXFSZ, SIG_IGN);
    try {
        zh::HostOptions options;
        if (auto status =
                zh::read_command_line(argc, argv, "zebfix", zh::OptionSet::zebfix, options))
            return *status;
        if (options.list) return zh::list_records(zh::run_settings(options).data);
        return zh::run_zebfix(options);
    } catch (const std::bad_alloc&) {
        // The host's own memory (the program's is the machine's): under a low
        // address-space limit. Whatever was open is closed on the way here.
        std::fputs(
            "zebfix: out of memory on the host (is the address-space limit, ulimit -v, "
            "too low?)\n",
            stderr);
        return zm::EXIT_MACHINE_ERROR;
    }
}
