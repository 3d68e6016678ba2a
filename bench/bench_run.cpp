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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int RECORDS = 570;
constexpr uint16_t KEYWORD_ENTER = 0x1C0D;

std::vector<uint8_t> sample_file() {
    std::vector<uint8_t> bytes(APP_HEADER_SIZE + RECORDS * APP_RECORD_SIZE, 0);
    bytes[2] = RECORDS & 0xFF;
    bytes[3] = RECORDS >> 8;
    for (int i = 0; i < RECORDS; ++i) {
        uint8_t* record = &bytes[APP_HEADER_SIZE + i * APP_RECORD_SIZE];
        record[6] = APP_UNCLOSEABLE | 0x01;
        std::snprintf(reinterpret_cast<char*>(record + 10), APP_NAME_SIZE, "Application %d", i);
    }
    return bytes;
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// What any program must do at least: seek, read, clear the bit, seek, write
// and flush each record, the flush reaching the disk as the machine's does.
void stdio_floor(const fs::path& path) {
    FILE* f = std::fopen(path.c_str(), "rb+");
    uint8_t record[APP_RECORD_SIZE];
    for (long i = 0; i < RECORDS; ++i) {
        long position = APP_HEADER_SIZE + APP_RECORD_SIZE * i;
        std::fseek(f, position, SEEK_SET);
        if (std::fread(record, APP_RECORD_SIZE, 1, f) != 1) break;
        record[6] &= ~APP_UNCLOSEABLE;
        std::fseek(f, position, SEEK_SET);
        std::fwrite(record, APP_RECORD_SIZE, 1, f);
        std::fflush(f);
        fdatasync(fileno(f));
    }
    std::fclose(f);
}

void BM_PatchRun570(benchmark::State& state) {
    // In memory where there is a memory file system: both sides sync every
    // record, and the figures should show the work of zebfix and of stdio,
    // not the disk's.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path drive = base / ("zebfix-bench-" + std::to_string(getpid()));
    fs::create_directories(drive / "_DAT");
    fs::path data = drive / "_DAT" / "APPMGR.DAT";
    const std::vector<uint8_t> original = sample_file();
    // Welcome box, one answer a record, the closing note.
    const std::vector<uint16_t> answers(RECORDS + 2, KEYWORD_ENTER);

    double run_seconds = 0, floor_seconds = 0;
    for (auto _ : state) {
        write_file(data, original);
        auto t0 = Clock::now();
        stdio_floor(data);
        auto t1 = Clock::now();

        write_file(data, original);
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
