// zebfix: the simulated handheld with ZEBFIX loaded. The options set up the
// machine; the program itself reads no command line.
#include <cstdio>
#include <string>
#include <vector>

#include "host/demo.h"
#include "host/list.h"
#include "host/options.h"
#include "host/session.h"
#include "shell/patch.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    zh::ParsedOptions parsed = zh::parse_options(args, zh::OptionSet::zebfix);
    if (!parsed.error.empty()) {
        std::fputs(zh::usage_message("zebfix", parsed.error).c_str(), stderr);
        return zm::EXIT_USAGE;
    }
    const zh::HostOptions& options = parsed.options;
    if (options.help) {
        std::fputs(zh::help_text("zebfix", zh::OptionSet::zebfix).c_str(), stdout);
        return 0;
    }
    if (options.list) return zh::list_records(options.drive_c);

    auto program = [] { zebfix_main(); };
    if (options.demo) return zh::run_demo(options, program);
    return zh::run_session(options, "zebfix", program).status;
}
