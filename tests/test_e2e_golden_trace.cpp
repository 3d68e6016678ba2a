// Whole runs of zebfix whose traces must stay byte for byte what they were:
// the requests the program makes, in their order, with every answer the
// machine gives, and the DOS calls with their results. Speeding up the
// machine must not change any of it. ZEBFIX_UPDATE_GOLDEN=1 rewrites the
// stored traces from this build (for a deliberate change of behaviour).
//
// The segment a far address gets depends on whether the program hands over
// a buffer at the same host address as before (a text on the stack, say),
// which is the compiler's stack layout: the traces are those of the default
// build with g++. Clang and the sanitizers lay out the stack otherwise, so
// there the segments are left out of the comparison and everything else
// must match.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "support/e2e_data.h"
#include "support/e2e_run.h"

namespace {

namespace fs = std::filesystem;
using zt::e2e::App;
using zt::e2e::DataFile;
using zt::e2e::read_file_text;
using zt::e2e::run_zebfix;
using zt::e2e::ScratchDrive;

struct GoldenRun {
    const char* name;  // tests/golden/NAME.trace
    DataFile file;
    const char* keys;
    int exit_code;
    std::vector<int> patched;
};

std::vector<GoldenRun> golden_runs() {
    const DataFile several = DataFile()
                                 .app("Alpha", 0x0010)
                                 .app("Bravo", 0x0000)
                                 .app(App{"Charlie", 0xFFFF, false})
                                 .app("Delta", 0x0011)
                                 .app("Echo", 0xFFEF);
    return {
        // Patched, declined and skipped records; the question box's
        // background saved at an unaligned x, text of every width.
        {"several_mixed", several, "Enter Enter Tab Enter F10 Enter", 0, {0, 3}},
        // The record count runs past the file, part of a record behind the
        // last: the read comes up short and the run ends in its error box.
        {"count_past_end",
         DataFile().app("Filer", 0x10).record_count(3).trailer(std::vector<uint8_t>(60, 0x10)),
         "Enter Enter Enter",
         4,
         {0}},
        {"welcome_abort", several, "Tab Enter", 2, {}},
    };
}

// The trace as this build can compare it (see above).
std::string comparable(std::string trace) {
#if defined(ZEBFIX_SANITIZED) || defined(__clang__)
    static const std::regex segment("ES=[0-9A-F]{4}");
    trace = std::regex_replace(trace, segment, "ES=....");
#endif
    return trace;
}

fs::path golden_path(const char* name) {
    return fs::path(ZEBFIX_SOURCE_DIR) / "tests" / "golden" / (std::string(name) + ".trace");
}

TEST(GoldenTrace, WholeRunsRepeatTheirStoredTraces) {
    const bool update = std::getenv("ZEBFIX_UPDATE_GOLDEN") != nullptr;
    for (const GoldenRun& c : golden_runs()) {
        SCOPED_TRACE(c.name);
        ScratchDrive drive;
        drive.write_appmgr(c.file.bytes());
        const zt::e2e::ZebfixRun run =
            run_zebfix(drive, c.keys, {"--no-backup", "--quiet", "--force"});
        const std::string trace = read_file_text(drive.root() / "trace.txt");
        if (update) {
            std::ofstream(golden_path(c.name), std::ios::binary) << trace;
            continue;
        }
        EXPECT_EQ(run.process.exit_code, c.exit_code) << run.process.err;
        EXPECT_EQ(drive.read(), c.file.patched(c.patched));
        ASSERT_TRUE(fs::exists(golden_path(c.name)));
        // Compared line by line first, for a readable first difference.
        const std::string stored = comparable(read_file_text(golden_path(c.name)));
        const std::vector<std::string> expected = zt::e2e::lines_of(stored);
        const std::vector<std::string> got = zt::e2e::lines_of(comparable(trace));
        const size_t common = std::min(expected.size(), got.size());
        for (size_t i = 0; i < common; ++i) ASSERT_EQ(got[i], expected[i]) << "line " << i + 1;
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(comparable(trace), stored);
    }
}

}  // namespace
