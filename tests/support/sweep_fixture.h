// The patch run in-process on a fresh machine per run, with one fault
// injected, for the failure sweeps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/patch.h"
#include "support/e2e_data.h"
#include "support/harness.h"

namespace zt {

class SweepTest : public MachineTest {
protected:
    e2e::ScratchDrive drive;

    struct Run {
        int status;
        std::string error;
    };

    // Writes the file, starts a machine on it, lets inject set up the fault
    // and runs the whole program. Enter ends every box, also one whose
    // buttons or lines were lost.
    Run run_patch(const std::vector<uint8_t>& file,
                  const std::function<void(zm::Machine&)>& inject) {
        drive.write_appmgr(file);
        config.drive_c = drive.root();
        make_machine();
        m().keep_trace(false);
        m().capture_stderr();
        keys("Enter Enter Enter Enter Enter Enter Enter Enter");
        inject(m());
        int status = m().run(zebfix_main).value_or(-1);
        return {status, m().captured_stderr()};
    }
};

}  // namespace zt
