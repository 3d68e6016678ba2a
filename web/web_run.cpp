#include "web/web_run.h"

#include <cstdio>
#include <vector>

#include "host/options.h"
#include "host/zebfix_run.h"
#include "shell/reset.h"

namespace zw {

int run_zebfix(const std::string& model, const std::string& keys, bool interactive) {
    std::vector<std::string> args = {"zebfix",  "--drive-c", DRIVE_C,
                                     "--model", model,       "--keys",
                                     keys,      "--display", interactive ? "window" : "none"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The module stays loaded between runs, and a run may have ended in the
    // middle of a box: start from a freshly loaded program's state, as every
    // run of the executable does.
    program_reset();
    zh::HostOptions options;
    int status = 0;
    if (auto early = zh::read_command_line(static_cast<int>(args.size()), argv.data(), "zebfix",
                                           zh::OptionSet::zebfix, options)) {
        status = *early;
    } else {
        status = zh::run_zebfix(options);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

}  // namespace zw
