// The whole patch run over a 570-record file with every record uncloseable
// and every question answered, headless and untraced, against the floor of
// plain stdio reading and rewriting the same records in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "machine/machine.h"
#include "shell/patch.h"
#include "shell/reset.h"
#include "stdio_floor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using zb::RECORDS;
constexpr uint16_t KEYWORD_ENTER = 0x1C0D;

void BM_PatchRun570(benchmark::State& state) {
    // In memory where there is a memory file system: both sides sync every
    // record, and the figures should show the work of zebfix and of stdio,
    // not the disk's.
    fs::path drive = zb::memory_directory() / ("zebfix-bench-" + std::to_string(getpid()));
    fs::create_directories(drive / "_DAT");
    fs::path data = drive / "_DAT" / "APPMGR.DAT";
    const std::vector<uint8_t> original = zb::sample_file_570();
    // Welcome box, one answer a record, the closing note.
    const std::vector<uint16_t> answers(RECORDS + 2, KEYWORD_ENTER);

    double run_seconds = 0, floor_seconds = 0;
    for (auto _ : state) {
        zb::write_file(data, original);
        auto t0 = Clock::now();
        zb::stdio_floor(data);
        auto t1 = Clock::now();

        zb::write_file(data, original);
        program_reset();
        zm::MachineConfig config;
        config.drive_c = drive;
        zm::Machine machine(config);
        machine.add_keys(answers);
        auto t2 = Clock::now();
        machine.run(zebfix_main);
        auto t3 = Clock::now();

        floor_seconds += std::chrono::duration<double>(t1 - t0).count();
        double run = std::chrono::duration<double>(t3 - t2).count();
        run_seconds += run;
        state.SetIterationTime(run);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["run_ms"] = run_seconds / n * 1e3;
    state.counters["floor_ms"] = floor_seconds / n * 1e3;
    state.counters["ratio"] = run_seconds / floor_seconds;
    state.counters["us_per_question"] = run_seconds / n / RECORDS * 1e6;
    program_reset();
    fs::remove_all(drive);
}
BENCHMARK(BM_PatchRun570)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
