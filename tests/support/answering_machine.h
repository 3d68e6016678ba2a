// A machine whose answers to one interrupt a test chooses: the request goes
// through the machine as usual (and into its trace), then the test's answer
// replaces what comes back. While it lives it is the platform; the machine
// that was installed before comes back when it goes.
#pragma once

#include <functional>
#include <utility>

#include "machine/machine.h"

namespace zt {

class AnsweringMachine : public zm::Machine {
public:
    AnsweringMachine(int intno, std::function<void(const Regs& in, Regs& out)> answer)
        : intno_(intno), answer_(std::move(answer)) {
        keep_trace(true);
    }

    void int86(int intno, const Regs& in, Regs& out, SRegs& segs, uint16_t bp) override {
        zm::Machine::int86(intno, in, out, segs, bp);
        if (intno == intno_) answer_(in, out);
    }

private:
    int intno_;
    std::function<void(const Regs& in, Regs& out)> answer_;
};

}  // namespace zt
