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

    void int86(int intno, Regs& regs, SRegs& segs, uint16_t bp) override {
        const Regs in = regs;
        zm::Machine::int86(intno, regs, segs, bp);
        if (intno == intno_) answer_(in, regs);
    }

private:
    int intno_;
    std::function<void(const Regs& in, Regs& out)> answer_;
};

}  // namespace zt
