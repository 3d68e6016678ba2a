// zebfix: the simulated handheld with ZEBFIX loaded. The options set up the
// machine; the program itself reads no command line.
#include "host/answer_keys.h"
#include "host/demo.h"
#include "host/list.h"
#include "host/options.h"
#include "host/session.h"
#include "host/std_streams.h"
#include "shell/patch.h"

int main(int argc, char** argv) {
    zh::open_missing_standard_streams();
    zh::HostOptions options;
    if (auto status = zh::read_command_line(argc, argv, "zebfix", zh::OptionSet::zebfix, options))
        return *status;
    if (options.list) return zh::list_records(options.drive_c);

    auto program = [] { zebfix_main(); };
    if (options.demo) return zh::run_demo(options, program);
    return zh::run_session(options, "zebfix", zh::ZEBFIX_ANSWER_KEYS, program).status;
}
