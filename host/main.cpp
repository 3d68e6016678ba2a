// zebfix: the simulated handheld with ZEBFIX loaded. The options set up the
// machine; the program itself reads no command line.
#include <signal.h>

#include <new>

#include "host/command_line/options.h"
#include "host/run/host_limits.h"
#include "host/run/list.h"
#include "host/run/run_settings.h"
#include "host/run/std_streams.h"
#include "host/run/zebfix_run.h"
#include "machine/machine.h"

int main(int argc, char** argv) {
    zh::open_missing_standard_streams();
    // A write past the file-size limit fails with EFBIG and is reported
    // like any failed write, instead of ending the process unannounced.
    signal(SIGXFSZ, SIG_IGN);
    // The host's own memory (the program's is the machine's) may run out
    // under a low address-space limit: said, with whatever was open closed
    // on the way to the handler.
    if (!zh::set_aside_memory_reserve()) return zh::report_out_of_memory("zebfix");
    try {
        zh::HostOptions options;
        if (auto status =
                zh::read_command_line(argc, argv, "zebfix", zh::OptionSet::zebfix, options))
            return *status;
        zh::RunSettings settings;
        if (auto status = zh::read_run_settings(options, "zebfix", settings)) return *status;
        switch (settings.data.kind) {
            case zh::RunKind::list:
                return zh::list_records(settings.data);
            case zh::RunKind::patch:
            case zh::RunKind::dry_run:
            case zh::RunKind::demo:
                break;
        }
        return zh::run_zebfix(settings);
    } catch (const std::bad_alloc&) {
        return zh::report_out_of_memory("zebfix");
    }
}
