// What a run asks of the machine before there is one: the model it
// identifies as, whether the graphics service is there, and the machine's
// own exit codes. The command line reads these without the machine.
#pragma once

namespace zm {

enum class Model { hp95, hp100, none };
enum class GraphicsPresence { present, absent, tsr };

// Exit codes of the machine itself, apart from the program's 0 to 5 and 255.
enum MachineExitCode : int {
    EXIT_USAGE = 64,           // bad option or key script
    EXIT_KEYS_EXHAUSTED = 65,  // the program waited for a key none could give
    EXIT_DISPLAY_CLOSED = 66,  // the user closed the window or interrupted
    EXIT_MACHINE_ERROR = 70,   // the machine could not be set up
};

}  // namespace zm
