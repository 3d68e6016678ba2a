// Holds back the signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// while a temporary file exists under a name, so that no way out leaves one
// behind: a signal that arrives meanwhile is delivered when the block ends.
#pragma once

#include <signal.h>

namespace zh {

class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stop;
        sigemptyset(&stop);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, sig);
        sigprocmask(SIG_BLOCK, &stop, &previous_);
    }
    ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace zh
