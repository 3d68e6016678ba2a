// --demo: the program run on a fresh temporary drive C: holding a sample
// APPMGR.DAT, then a before/after table of its records on standard output.
// The temporary drive is removed afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/options.h"

namespace zh {

struct SampleApp {
    const char* name;
    uint16_t flags;
};

// The sample's applications, in file order: FILER and two others marked
// uncloseable, the rest not, with other flag bits set in some.
const std::vector<SampleApp>& sample_apps();

// The sample file's bytes: header word, record_count, 115-byte records.
std::vector<uint8_t> sample_appmgr_bytes();

// Runs program on the sample drive with the other options as given and
// gives the program's exit status.
int run_demo(const HostOptions& options, const std::function<void()>& program);

}  // namespace zh
