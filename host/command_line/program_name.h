// The executable's name ("zebfix", "inputbox"), which starts the host's
// messages. Process-wide, because the terminal's signal handlers need it.
#pragma once

#include <string_view>

namespace zh {

// Set once, from the command line; names longer than 31 bytes are cut.
void set_program_name(std::string_view name);

// "zebfix" until set.
const char* program_name();

}  // namespace zh
