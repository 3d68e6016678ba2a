// Shared test support: a fresh machine per test with the program's state
// reset, and comparisons of traces and screen grids that print both sides.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace zt {

// Each test gets its own machine (installed as the platform, trace kept in
// memory) and a program in its freshly loaded state.
class MachineTest : public ::testing::Test {
protected:
    // Tests may adjust this before calling make_machine() again.
    zm::MachineConfig config;

    void SetUp() override;
    void TearDown() override;
    // Replaces the machine with a fresh one built from `config`.
    void make_machine();
    zm::Machine& m() { return *machine_; }
    // Appends the keys of a key script (fails the test on a bad script).
    void keys(std::string_view script);
    // Starts the library as the entry does, then forgets the trace so far.
    void start_library();
    // Trace lines recorded since the mark (an index into the trace).
    std::vector<std::string> trace_since(size_t mark) const;
    size_t mark() const { return machine_->trace().size(); }
    // The next allocation (or the one `later` allocations after it) fails.
    void fail_next_alloc(size_t later = 0) {
        machine_->heap().fail_at(machine_->heap().stats().allocations + 1 + later);
    }

    std::unique_ptr<zm::Machine> machine_;
};

// The request half of a trace line: "INT=5F AX=0500 BX=... ES=0000".
std::string request(int intno, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                    uint16_t si = 0, uint16_t di = 0, uint16_t bp = 0, uint16_t es = 0);
// The request halves of trace lines (text after " -> " dropped).
std::vector<std::string> requests_of(const std::vector<std::string>& trace);

// Line-by-line comparison; '?' in an expected line matches any character,
// so far addresses can be left open ("DI=???? ... ES=????").
::testing::AssertionResult lines_match(const std::vector<std::string>& expected,
                                       const std::vector<std::string>& actual);
// Compares two grids of '#' and '.' and prints them side by side.
::testing::AssertionResult grids_equal(std::string_view expected, std::string_view actual);

// A grid literal written in a test, one row per line, leading spaces and
// blank lines ignored: "  ..##..\n  .#..#.\n".
std::string grid(std::string_view rows);

}  // namespace zt
