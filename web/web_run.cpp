#include "web/web_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/command_line/program_name.h"
#include "host/run/zebfix_run.h"
#include "machine/machine.h"
#include "shell/reset.h"

// Runs zebfix on the options into status; false when the run ran out of
// memory. The page's build lets only a few functions catch, by their linker
// names (CMakeLists.txt): a plain C name stays the same whatever the types
// around it, and the function is kept out of its caller so that the catch
// stays in it.
extern "C" [[gnu::noinline]] bool zeb_web_run_caught(const zh::RunSettings* settings, int* status) {
    try {
        *status = zh::run_zebfix(*settings);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

namespace zw {

namespace {

int not_enough_memory() {
    zh::host_message(
        "this browser tab has not enough memory for the run: the file is far larger than an "
        "APPMGR.DAT, which holds at most 32767 records of 115 bytes");
    return zm::EXIT_MACHINE_ERROR;
}

// Whether the tab can hold the data file as the host does: read, copied for
// the backup and compared, so three times its size.
bool room_for_data_file() {
    struct stat st {};
    const std::string path = std::string(DRIVE_C) + "/_DAT/APPMGR.DAT";
    if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return true;
    const unsigned long long need = 3ull * static_cast<unsigned long long>(st.st_size);
    if (need > SIZE_MAX) return false;
    void* room = std::malloc(static_cast<size_t>(need));
    std::free(room);
    return room != nullptr;
}

}  // namespace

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
    zh::RunSettings settings;
    int status = 0;
    if (auto early = zh::read_command_line(static_cast<int>(args.size()), argv.data(), "zebfix",
                                           zh::OptionSet::zebfix, options)) {
        status = *early;
    } else if (auto bad = zh::read_run_settings(options, "zebfix", settings)) {
        status = *bad;
    } else {
        // The host holds the data file in memory (its backup compares and
        // copies it), and a tab's memory is small: a file far larger than
        // any APPMGR.DAT (dropped by mistake) runs it out. The tab is told
        // so, and the module stays usable for the next run. The look ahead
        // catches it before anything is held; the catch is for the rest, and
        // leaves what the run held allocated (only this function and
        // the machine's run catch, see CMakeLists.txt).
        // The page ends a run by the throw that Machine::run catches: its
        // build lets only named functions catch, and a key wait suspends
        // only through the functions its list names (CMakeLists.txt), both
        // set up for that throw and not for a jump.
        settings.session.exit_jumps = false;
        if (!room_for_data_file()) {
            status = not_enough_memory();
        } else {
            if (!zeb_web_run_caught(&settings, &status)) status = not_enough_memory();
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

}  // namespace zw
