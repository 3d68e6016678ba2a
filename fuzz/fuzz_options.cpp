// The command-line parser on arbitrary argument lists: no crash, and a
// command line that parses gives settings inside their ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/command_line/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments are separated by 0 bytes, as in argv.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    for (auto set : {zh::OptionSet::zebfix, zh::OptionSet::machine_only}) {
        zh::ParsedOptions parsed = zh::parse_options(args, set);
        if (!parsed.error.empty()) continue;
        const zh::HostOptions& o = parsed.options;
        if (o.scale < 0 || o.scale > zh::MAX_SCALE) std::abort();
        for (const zh::KeySource& source : o.keys) {
            for (uint16_t key : source.keys)
                if (key == 0) std::abort();
        }
        if (set == zh::OptionSet::machine_only &&
            (o.kind == zh::RunKind::demo || o.kind == zh::RunKind::list))
            std::abort();
    }
    return 0;
}
