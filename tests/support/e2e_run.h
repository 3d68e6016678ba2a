// Running zebfix headless on a scratch drive with its trace written next to
// the data file, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "support/e2e_data.h"
#include "support/process.h"

namespace zt::e2e {

struct ZebfixRun {
    ProcessResult process;
    std::vector<std::string> trace;  // the --trace file's lines
};

// zebfix --display none --drive-c DRIVE --trace DRIVE/trace.txt --keys KEYS
// followed by extra.
ZebfixRun run_zebfix(const std::string& exe, const ScratchDrive& drive, const std::string& keys,
                     const std::vector<std::string>& extra = {},
                     const ProcessOptions& options = {});

std::vector<std::string> lines_of(const std::string& text);

#ifdef ZEBFIX_EXE
// The same for the zebfix built with the tests.
inline ZebfixRun run_zebfix(const ScratchDrive& drive, const std::string& keys,
                            const std::vector<std::string>& extra = {},
                            const ProcessOptions& options = {}) {
    return run_zebfix(ZEBFIX_EXE, drive, keys, extra, options);
}
#endif

// Two records, the first uncloseable.
inline DataFile filer_and_memo() { return DataFile().app("Filer", 0x0019).app("Memo", 0x0001); }

}  // namespace zt::e2e
