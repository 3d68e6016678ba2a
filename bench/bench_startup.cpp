// Start-up of zebfix: `zebfix --drive-c DIR --display none` on a drive
// holding the demo's APPMGR.DAT, from exec to its first key wait (with no
// keys given it ends there, exit 65), and the steps on the way measured
// alone: starting the executable and loading its libraries, the backup
// copy, setting up the machine, and the program's start up to the welcome
// box's key wait. Each run starts on a drive without the files earlier runs
// left, so each makes its backup. The glyph tables are constants made at
// build time, so they cost nothing here. And the whole 570-question run as
// a process against its floor as a process: this program started again
// with --stdio-floor FILE, rewriting the same records with plain stdio.
// The drives lie in /dev/shm where there is one, so that the figures are
// the processes' work, not the disk's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/records/sample_appmgr.h"
#include "host/run/backup.h"
#include "machine/machine.h"
#include "shell/patch.h"
#include "shell/reset.h"
#include "stdio_floor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// This program's own path, for starting it again as the floor.
std::string self_path;

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// A drive C: holding _DAT\APPMGR.DAT, removed afterwards.
class Drive {
public:
    explicit Drive(const std::vector<uint8_t>& bytes = zh::sample_appmgr_bytes())
        : root_(zb::memory_directory() / ("zebfix-startup-" + std::to_string(getpid()))) {
        fs::create_directories(root_ / "_DAT");
        zb::write_file(data_file(), bytes);
    }
    ~Drive() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }
    fs::path data_file() const { return root_ / "_DAT" / "APPMGR.DAT"; }

    // Everything but the data file goes, so that each run starts as the
    // first one on this drive does (a backup, once made, is not made again).
    void forget_earlier_runs() const {
        for (const auto& entry : fs::directory_iterator(root_ / "_DAT"))
            if (entry.path().filename() != "APPMGR.DAT") fs::remove_all(entry.path());
    }

private:
    fs::path root_;
};

// Runs the command with its output thrown away; its exit status, or -1.
int run_quietly(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void time_command(benchmark::State& state, const std::vector<std::string>& command,
                  int expected_status, const Drive* drive) {
    for (auto _ : state) {
        if (drive) drive->forget_earlier_runs();
        const auto start = Clock::now();
        const int status = run_quietly(command);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != expected_status) {
            state.SkipWithError(("exit status " + std::to_string(status)).c_str());
            break;
        }
    }
}

// The whole start: exec, libraries, options, machine, program, welcome box.
void BM_StartToFirstKeyWait(benchmark::State& state) {
    Drive drive;
    time_command(state,
                 {ZEBFIX_EXECUTABLE, "--drive-c", drive.root().string(), "--display", "none"},
                 zm::EXIT_KEYS_EXHAUSTED, &drive);
}
BENCHMARK(BM_StartToFirstKeyWait)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// Exec and loading the libraries, with nearly nothing done after: an
// unknown option is refused at once.
void BM_StartExecutableOnly(benchmark::State& state) {
    time_command(state, {ZEBFIX_EXECUTABLE, "--no-such-option"}, zm::EXIT_USAGE, nullptr);
}
BENCHMARK(BM_StartExecutableOnly)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// The copy of APPMGR.DAT made before the run: written, synced, read back,
// and named as at the program's first write, the folder synced. On a disk,
// the syncs are most of it.
void BM_BackupCopy(benchmark::State& state) {
    Drive drive;
    const int fd = open(drive.data_file().c_str(), O_RDONLY | O_CLOEXEC);
    const int folder =
        open(drive.data_file().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        drive.forget_earlier_runs();
        zh::Backup backup;
        std::string error;
        const auto start = Clock::now();
        const bool made =
            zh::make_backup(fd, drive.data_file(), folder, drive.data_file().parent_path(),
                            "APPMGR", backup, error) == zh::BackupResult::ready &&
            backup.give_name();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!made || !backup.made) {
            state.SkipWithError(("no backup: " + error + backup.naming_error).c_str());
            break;
        }
    }
    close(folder);
    close(fd);
}
BENCHMARK(BM_BackupCopy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

void BM_MachineSetUp(benchmark::State& state) {
    Drive drive;
    for (auto _ : state) {
        zm::MachineConfig config;
        config.drive_c = drive.root();
        zm::Machine machine(config);
        benchmark::DoNotOptimize(&machine);
    }
}
BENCHMARK(BM_MachineSetUp)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// In the process: the program from its start to the welcome box's key wait,
// where the machine, having no key to give, ends the run.
void BM_ProgramToFirstKeyWait(benchmark::State& state) {
    Drive drive;
    for (auto _ : state) {
        program_reset();
        zm::MachineConfig config;
        config.drive_c = drive.root();
        zm::Machine machine(config);
        const std::optional<int> status = machine.run(zebfix_main);
        if (status != zm::EXIT_KEYS_EXHAUSTED) {
            state.SkipWithError("the run did not stop at a key wait");
            break;
        }
    }
    program_reset();
}
BENCHMARK(BM_ProgramToFirstKeyWait)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

// The 570-question run as whole processes: zebfix answering every box from
// its key script, headless, no backup, against a process of the floor.
void BM_PatchRun570Processes(benchmark::State& state) {
    const std::vector<uint8_t> original = zb::sample_file_570();
    Drive drive(original);
    std::string keys = "Enter";
    for (int i = 0; i < zb::RECORDS + 1; ++i) keys += " Enter";
    const std::vector<std::string> run = {ZEBFIX_EXECUTABLE, "--drive-c", drive.root().string(),
                                          "--display",       "none",      "--no-backup",
                                          "--quiet",         "--keys",    keys};
    const std::vector<std::string> floor = {self_path, "--stdio-floor", drive.data_file().string()};
    double run_seconds = 0, floor_seconds = 0;
    for (auto _ : state) {
        zb::write_file(drive.data_file(), original);
        auto t0 = Clock::now();
        const int floor_status = run_quietly(floor);
        auto t1 = Clock::now();
        zb::write_file(drive.data_file(), original);
        auto t2 = Clock::now();
        const int run_status = run_quietly(run);
        auto t3 = Clock::now();
        if (floor_status != 0 || run_status != 0) {
            state.SkipWithError(("exit status " + std::to_string(run_status) + ", floor " +
                                 std::to_string(floor_status))
                                    .c_str());
            break;
        }
        floor_seconds += std::chrono::duration<double>(t1 - t0).count();
        const double seconds = std::chrono::duration<double>(t3 - t2).count();
        run_seconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["run_ms"] = run_seconds / n * 1e3;
    state.counters["floor_ms"] = floor_seconds / n * 1e3;
    state.counters["ratio"] = floor_seconds > 0 ? run_seconds / floor_seconds : 0;
}
BENCHMARK(BM_PatchRun570Processes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
    // Started again as the floor of the whole-process run.
    if (argc == 3 && std::string(argv[1]) == "--stdio-floor") {
        zb::stdio_floor(argv[2]);
        return 0;
    }
    self_path = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
