// What the terminal displays write for the screens a user meets first: the
// welcome box's first frame on a cleared terminal, and one Tab in a
// question box. "rowwise" is what sending every changed row whole costs
// (how the braille display drew before it sent changed cells only, blanks
// as the empty braille pattern), for comparison in the same run. The time is that of composing and
// writing one Tab's frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/display/braille.h"
#include "host/display/braille_display.h"
#include "host/display/text_display.h"
#include "host/display/text_screen.h"
#include "machine/machine.h"
#include "shell/patch.h"
#include "shell/reset.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t KEYWORD_ENTER = 0x1C0D;
constexpr uint16_t KEYWORD_TAB = 0x0F09;
const zh::BoxKeys KEYS = zh::zebfix_box_keys(false);

struct Moment {
    zm::Screen screen;
    std::vector<zm::DrawnText> texts;
    zh::ScreenBoxes boxes;  // read once a key wait, as the displays do
};

// The screens at the first three key waits of a run on one uncloseable
// record: the welcome box, the question box, the question box after Tab.
std::vector<Moment> first_moments() {
    fs::path drive = fs::temp_directory_path() / ("zebfix-bench-" + std::to_string(getpid()));
    fs::create_directories(drive / "_DAT");
    std::vector<uint8_t> bytes(APP_HEADER_SIZE + APP_RECORD_SIZE, 0);
    bytes[2] = 1;
    bytes[APP_HEADER_SIZE + 6] = APP_UNCLOSEABLE;
    std::snprintf(reinterpret_cast<char*>(&bytes[APP_HEADER_SIZE + 10]), APP_NAME_SIZE, "Filer");
    FILE* f = std::fopen((drive / "_DAT" / "APPMGR.DAT").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    std::vector<Moment> moments;
    program_reset();
    {
        zm::MachineConfig config;
        config.drive_c = drive;
        zm::Machine machine(config);
        machine.keep_texts(true);
        const uint16_t keys[] = {KEYWORD_ENTER, KEYWORD_TAB,   KEYWORD_ENTER,
                                 KEYWORD_ENTER, KEYWORD_ENTER, KEYWORD_ENTER};
        machine.add_keys(keys);
        machine.on_key_wait = [&](const zm::Screen& screen) {
            moments.push_back({screen, machine.drawn_texts(),
                               zh::read_screen_boxes(screen, machine.drawn_texts())});
        };
        machine.run(zebfix_main);
    }
    program_reset();
    fs::remove_all(drive);
    return moments;
}

using Compose = std::function<void(const Moment&, zh::TerminalFrame&)>;

// The fastest repetition, next to the mean and median: on a shared machine
// it is the figure least disturbed by other work.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// The bytes of a frame sent as whole rows: each row that differs from the
// one shown (all of them when nothing is shown), with its move and styles,
// a blank of the picture (style 1) costing `blank_bytes` (the braille
// display sent the empty pattern, three bytes).
size_t rowwise_bytes(const std::vector<zh::TerminalCell>& shown,
                     const std::vector<zh::TerminalCell>& next, int cols,
                     const std::vector<std::string>& styles, size_t blank_bytes) {
    size_t bytes = 0;
    const size_t width = static_cast<size_t>(cols);
    for (size_t start = 0; start < next.size(); start += width) {
        const auto row = next.begin() + static_cast<std::ptrdiff_t>(start);
        if (!shown.empty() && std::equal(row, row + static_cast<std::ptrdiff_t>(width),
                                         shown.begin() + static_cast<std::ptrdiff_t>(start)))
            continue;
        bytes += ("\x1b[" + std::to_string(start / width + 1) + ";1H").size();
        int style = -1;
        for (size_t i = start; i < start + width; ++i) {
            if (next[i].style != style) bytes += styles[next[i].style].size();
            style = next[i].style;
            const bool blank = next[i].ch == U' ' && next[i].style == 1;
            bytes += blank ? blank_bytes : zh::utf8(next[i].ch).size();
        }
        bytes += styles[0].size();
    }
    return bytes;
}

std::vector<zh::TerminalCell> cells_of(const Compose& compose, const Moment& moment,
                                       const std::vector<std::string>& styles, int cols, int rows) {
    zh::TerminalFrame frame(styles);
    frame.clear(cols, rows);
    compose(moment, frame);
    return frame.next();
}

void terminal_bytes(benchmark::State& state, const Compose& compose,
                    const std::vector<std::string>& styles, int cols, int rows,
                    size_t blank_bytes) {
    const std::vector<Moment> moments = first_moments();
    if (moments.size() < 3) {
        state.SkipWithError("the run did not reach the question box");
        return;
    }
    zh::TerminalFrame frame(styles);
    const size_t first = frame.clear(cols, rows).size() + [&] {
        compose(moments[0], frame);
        return frame.update().size();
    }();
    compose(moments[1], frame);
    frame.update();
    compose(moments[2], frame);
    const size_t tab = frame.update().size();

    const auto welcome = cells_of(compose, moments[0], styles, cols, rows);
    const auto question = cells_of(compose, moments[1], styles, cols, rows);
    const auto after_tab = cells_of(compose, moments[2], styles, cols, rows);

    size_t n = 0;
    for (auto _ : state) {
        compose(moments[1 + (n++ & 1)], frame);
        benchmark::DoNotOptimize(frame.update());
    }
    state.counters["first_frame_bytes"] = static_cast<double>(first);
    state.counters["tab_bytes"] = static_cast<double>(tab);
    const size_t clear = std::string("\x1b[0m\x1b[2J").size();
    state.counters["first_frame_bytes_rowwise"] =
        static_cast<double>(clear + rowwise_bytes({}, welcome, cols, styles, blank_bytes));
    state.counters["tab_bytes_rowwise"] =
        static_cast<double>(rowwise_bytes(question, after_tab, cols, styles, blank_bytes));
}

void BM_BrailleTerminalBytes(benchmark::State& state) {
    terminal_bytes(
        state,
        [](const Moment& m, zh::TerminalFrame& frame) {
            zh::compose_braille(m.screen, m.boxes, KEYS, 0, frame);
        },
        zh::braille_styles(), zh::BRAILLE_COLS, zh::BRAILLE_ROWS + 1, 3);
}
BENCHMARK(BM_BrailleTerminalBytes)->ComputeStatistics("min", fastest);

void BM_TextTerminalBytes(benchmark::State& state) {
    terminal_bytes(
        state,
        [](const Moment& m, zh::TerminalFrame& frame) {
            zh::compose_text(m.screen, m.texts, m.boxes, KEYS, 0, frame);
        },
        zh::text_styles(), zh::TEXT_COLS, zh::TEXT_ROWS + 1, 1);
}
BENCHMARK(BM_TextTerminalBytes)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
