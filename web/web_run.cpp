#include "web/web_run.h"

#include <cstdio>
#include <new>
#include <vector>

#include "host/options.h"
#include "host/zebfix_run.h"
#include "machine/machine.h"
#include "shell/reset.h"

namespace zw {

int run_zebfix(const std::string& model, const std::string& keys, bool interactive, bool force) {
    std::vector<std::string> args = {"zebfix",  "--drive-c", DRIVE_C,
                                     "--model", model,       "--keys",
                                     keys,      "--display", interactive ? "window" : "none"};
    if (force) args.push_back("--force");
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
        // The host holds the data file in memory (its backup compares and
        // copies it), and a tab's memory is small: a file far larger than
        // any APPMGR.DAT (dropped by mistake) runs it out. The tab is told
        // so, and the module stays usable for the next run.
        try {
            status = zh::run_zebfix(options);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr,
                         "zebfix: this browser tab has not enough memory for the run: the file is "
                         "far larger than an APPMGR.DAT, which holds at most 32767 records of "
                         "115 bytes\n");
            status = zm::EXIT_MACHINE_ERROR;
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

}  // namespace zw
