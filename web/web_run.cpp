#include "web/web_run.h"

#include <vector>

#include "host/appmgr_file.h"
#include "host/options.h"
#include "host/records_table.h"
#include "shell/patch.h"
#include "shell/reset.h"

namespace zw {

namespace {

// The data file's records, or why there are none to show.
std::string read_records(zh::AppmgrContents& contents) {
    std::string error;
    if (zh::read_appmgr(DRIVE_C, contents, error)) return {};
    // The module's own directory means nothing to the user: name drive C:.
    const std::string own = std::string(DRIVE_C) + "/";
    for (size_t at = error.find(own); at != std::string::npos; at = error.find(own, at))
        error.replace(at, own.size(), "C:/");
    return "No table of the records: " + error + ".\n";
}

}  // namespace

WebRunResult run_zebfix(const std::string& model, const std::string& keys, zm::KeyDevice* device) {
    // The executable's own option parser, so a bad model or key script gets
    // the same status and message in both hosts.
    const std::vector<std::string> args = {"--drive-c", DRIVE_C, "--model",   model,
                                           "--keys",    keys,    "--display", "none"};
    zh::ParsedOptions parsed = zh::parse_options(args, zh::OptionSet::zebfix);
    if (!parsed.error.empty())
        return {zm::EXIT_USAGE, zh::usage_message("zebfix", parsed.error), {}};

    WebRunResult result;
    zh::AppmgrContents before;
    const std::string unreadable = read_records(before);

    zm::MachineConfig config;
    config.drive_c = DRIVE_C;
    config.model = parsed.options.model;
    config.graphics = parsed.options.graphics;
    config.exit_throws = true;
    {
        // The module stays loaded between runs, and a run may have ended in
        // the middle of a box: start from a freshly loaded program's state,
        // as every run of the executable does.
        program_reset();
        zm::Machine machine(config);
        machine.add_keys(parsed.options.keys);
        machine.attach_keyboard(device);
        machine.capture_stderr();
        result.status = machine.run([] { zebfix_main(); }).value_or(0);
        result.err = machine.captured_stderr();
    }

    if (unreadable.empty()) {
        zh::AppmgrContents after;
        read_records(after);  // the program never shortens the file
        result.summary = zh::records_table(before, after);
    } else {
        result.summary = unreadable;
    }
    return result;
}

}  // namespace zw
