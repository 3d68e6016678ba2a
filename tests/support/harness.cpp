/*
 * Gives each test its machine and turns traces and screen grids into text that can be compared.
 * SetUp builds the machine from config, keys() queues input for it, and start_library() starts the
 * library and empties the trace. Lines recorded later are taken with trace_since(), cut to their
 * requests by requests_of() and judged by lines_match(). Both comparisons answer with a report
 * that marks differing rows with "!!".
 */
#include "support/harness.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "gfx/lib.h"
#include "shell/reset.h"
#include "system/keyscript.h"

namespace zt {

void MachineTest::SetUp() { make_machine(); }

void MachineTest::TearDown() {
    machine_.reset();
    program_reset();
}

void MachineTest::make_machine() {
    // The old machine goes first: on its way out it reinstalls the backend
    // it replaced.
    machine_.reset();
    machine_ = std::make_unique<zm::Machine>(config);
    machine_->keep_trace(true);
    program_reset();
}

void MachineTest::keys(std::string_view script) {
    zm::KeyScriptResult parsed = zm::parse_key_script(script);
    // A failed ASSERT leaves only this function: no key of a bad script is queued, but the calling
    // test runs on.
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    machine_->add_keys(parsed.keys);
}

void MachineTest::start_library() {
    ASSERT_EQ(lib_init(1), 1);
    machine_->clear_trace();
}

std::vector<std::string> MachineTest::trace_since(size_t mark) const {
    const auto& trace = machine_->trace();
    // A mark taken before the trace was cleared can lie beyond its end; clamping it gives an empty
    // list instead of an invalid iterator.
    return {trace.begin() + static_cast<long>(std::min(mark, trace.size())), trace.end()};
}

std::string request(int intno, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t si,
                    uint16_t di, uint16_t bp, uint16_t es) {
    // With a two-digit intno the text is 70 characters long: 6 for the interrupt and 8 for each of
    // the eight registers.
    char line[120];
    std::snprintf(line, sizeof line,
                  "INT=%02X AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X ES=%04X", intno,
                  ax, bx, cx, dx, si, di, bp, es);
    return line;
}

std::vector<std::string> requests_of(const std::vector<std::string>& trace) {
    std::vector<std::string> requests;
    // A line without " -> " is kept whole, since find() then gives npos.
    for (const std::string& line : trace) requests.push_back(line.substr(0, line.find(" -> ")));
    return requests;
}

namespace {

bool line_matches(const std::string& expected, const std::string& actual) {
    // Each '?' stands for exactly one character, so lines of different length cannot match.
    if (expected.size() != actual.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != '?' && expected[i] != actual[i]) return false;
    }
    return true;
}

std::vector<std::string> split_rows(std::string_view text) {
    std::vector<std::string> rows;
    std::string row;
    for (char c : text) {
        if (c == '\n') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    // Text after the last newline still counts as a row, while a final newline adds no empty one.
    if (!row.empty()) rows.push_back(row);
    return rows;
}

}  // namespace

::testing::AssertionResult lines_match(const std::vector<std::string>& expected,
                                       const std::vector<std::string>& actual) {
    bool same = expected.size() == actual.size();
    for (size_t i = 0; same && i < expected.size(); ++i)
        same = line_matches(expected[i], actual[i]);
    if (same) return ::testing::AssertionSuccess();

    std::ostringstream report;
    report << "traces differ (expected " << expected.size() << " lines, got " << actual.size()
           << "):\n";
    size_t rows = std::max(expected.size(), actual.size());
    for (size_t i = 0; i < rows; ++i) {
        const std::string e = i < expected.size() ? expected[i] : "(none)";
        const std::string a = i < actual.size() ? actual[i] : "(none)";
        bool ok = i < expected.size() && i < actual.size() && line_matches(e, a);
        report << (ok ? "   " : "!! ") << i << "\n     expected: " << e << "\n     actual:   " << a
               << "\n";
    }
    return ::testing::AssertionFailure() << report.str();
}

::testing::AssertionResult grids_equal(std::string_view expected, std::string_view actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    auto e = split_rows(expected);
    auto a = split_rows(actual);
    size_t width = 0;
    for (const auto& row : e) width = std::max(width, row.size());
    std::ostringstream report;
    report << "grids differ (expected | actual):\n";
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const bool same = i < e.size() && i < a.size() && e[i] == a[i];
        std::string left = i < e.size() ? e[i] : "";
        // Every left cell gets the width of the widest expected row, which keeps the bars in one
        // column.
        left.resize(width, ' ');
        report << (same ? "   " : "!! ") << left << " | " << (i < a.size() ? a[i] : "") << "\n";
    }
    return ::testing::AssertionFailure() << report.str();
}

std::string grid(std::string_view rows) {
    std::string out;
    for (const std::string& row : split_rows(rows)) {
        size_t start = row.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        size_t end = row.find_last_not_of(" \t");
        // Blanks go from both ends and each kept row gets a newline: "\n  ##  \n  .." becomes
        // "##\n..\n".
        out += row.substr(start, end - start + 1);
        out += '\n';
    }
    return out;
}

}  // namespace zt
