// zebfix: the simulated handheld with ZEBFIX loaded. The options set up the
// machine; the program itself reads no command line.
#include "host/list.h"
#include "host/options.h"
#include "host/std_streams.h"
#include "host/zebfix_run.h"

int main(int argc, char** argv) {
    zh::open_missing_standard_streams();
    zh::HostOptions options;
    if (auto status = zh::read_command_line(argc, argv, "zebfix", zh::OptionSet::zebfix, options))
        return *status;
    if (options.list) return zh::list_records(options);
    return zh::run_zebfix(options);
}
