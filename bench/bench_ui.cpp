// Costs of the library's drawing paths on the simulated handheld, each with
// its count of service requests per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "gfx/gfx_state.h"
#include "gfx/lib.h"
#include "kbd/keys.h"
#include "machine/machine.h"
#include "shell/reset.h"
#include "ui/dialog.h"
#include "ui/edit.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace {

constexpr uint16_t KEYWORD_ENTER = 0x1C0D;

// The machine member is built before the constructor body runs and destroyed after the destructor
// body, so both resets and lib_init happen while the machine exists.
struct Started {
    zm::Machine machine;
    Started() {
        program_reset();
        lib_init(1);
    }
    ~Started() { program_reset(); }
};

// The fastest repetition, next to the mean and median: on a shared machine
// it is the figure least disturbed by other work.
double fastest(const std::vector<double>& times) {
    // Needs at least one time: on an empty vector min_element returns end(), which must not be
    // dereferenced.
    return *std::min_element(times.begin(), times.end());
}

// Call it after the timing loop, when iterations() is final. The counter carries no averaging
// flag, so the division is done here: 1200 requests since `before` over 100 iterations report as
// 12.
void report_requests(benchmark::State& state, const zm::Machine& m, uint64_t before) {
    state.counters["requests"] = benchmark::Counter(static_cast<double>(m.requests() - before) /
                                                    static_cast<double>(state.iterations()));
}

void BM_WelcomeBox(benchmark::State& state) {
    Started s;
    const uint16_t enter[] = {KEYWORD_ENTER};
    // Read after Started has set the library up, so its start-up requests stay out of the count.
    uint64_t before = s.machine.requests();
    for (auto _ : state) {
        // Each box gets its own Enter, queued before the call because msg_box returns only once it
        // is answered.
        s.machine.add_keys(enter);
        benchmark::DoNotOptimize(msg_box(
            "Welcome to ZEBFIX",
            "| This program will try to patch your | APPMGR.DAT file to make FILER closeable. "
            "|| Be sure to backup APPMGR.DAT first. |",
            nullptr, " Proceed | Abort "));
    }
    report_requests(state, s.machine, before);
    // The high water covers the machine's whole life, lib_init included, while bytes_in_use is
    // read after the last box has returned.
    state.counters["heap_high_water"] = static_cast<double>(s.machine.heap().stats().high_water);
    state.counters["heap_in_use_after"] =
        static_cast<double>(s.machine.heap().stats().bytes_in_use);
}
BENCHMARK(BM_WelcomeBox)->ComputeStatistics("min", fastest);

void BM_EditKeystroke(benchmark::State& state) {
    Started s;
    DialogItem item{};
    item.width = 300;
    item.label = "&Name";
    item.proc = edit_proc;
    item.private_size = sizeof(EditData);
    Dialog dialog{};
    dialog.width = 320;
    dialog.height = 40;
    dialog.initial_focus = 0;
    dialog.item_count = 1;
    dialog.items = &item;
    dialog.proc = dlg_default_proc;
    dlg_init(&dialog);
    dlg_open(&dialog, 100, 50, nullptr);
    // Typing then rubbing out keeps the text the same length on average.
    const uint16_t keys[] = {0x1E61, 0x0E08};
    size_t n = 0;
    // Taken after dlg_open, and reported before dlg_close, so only the keystrokes are counted.
    uint64_t before = s.machine.requests();
    for (auto _ : state) {
        // n++ & 1 alternates the two keys: 0x1E61 on the first pass, 0x0E08 on the second. An odd
        // number of iterations therefore ends on the typed key.
        s.machine.add_keys({&keys[n++ & 1], 1});
        uint16_t key = 0;
        benchmark::DoNotOptimize(dlg_run(&dialog, &key));
    }
    report_requests(state, s.machine, before);
    dlg_close(&dialog);
}
BENCHMARK(BM_EditKeystroke)->ComputeStatistics("min", fastest);

void BM_ApplyState(benchmark::State& state) {
    Started s;
    uint64_t before = s.machine.requests();
    for (auto _ : state) gfx_apply_state(&gfx_mirror);
    report_requests(state, s.machine, before);
}
BENCHMARK(BM_ApplyState)->ComputeStatistics("min", fastest);

void BM_WindowOpenClose(benchmark::State& state) {
    Started s;
    uint64_t before = s.machine.requests();
    for (auto _ : state) {
        // Opened and closed within one iteration, so windows don't pile up and the figures cover
        // the pair.
        Window* w = win_open(0x52, 100, 50, 399, 149, "Test");
        win_close(w);
    }
    report_requests(state, s.machine, before);
}
BENCHMARK(BM_WindowOpenClose)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
