/*
 * Runs the executable without a display on a scratch drive, then returns the process result
 * together with the trace split into lines.
 */
#include "support/e2e_run.h"

#include <sstream>

namespace zt::e2e {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ZebfixRun run_zebfix(const std::string& exe, const ScratchDrive& drive, const std::string& keys,
                     const std::vector<std::string>& extra, const ProcessOptions& options) {
    const std::filesystem::path trace = drive.root() / "trace.txt";
    std::vector<std::string> args = {"--display",           "none",    "--drive-c",
                                     drive.root().string(), "--trace", trace.string()};
    // Empty keys leave out the option itself rather than passing an empty value.
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    args.insert(args.end(), extra.begin(), extra.end());
    ZebfixRun run;
    run.process = run_process(exe, args, options);
    // Read only after run_process returns; if no trace was written, the list is empty.
    run.trace = lines_of(read_file_text(trace));
    return run;
}

}  // namespace zt::e2e
