// The executable's name ("zebfix", "inputbox"), which starts the host's
// messages. Process-wide, because the terminal's signal handlers need it.
#pragma once

#include <string>
#include <string_view>

namespace zh {

// Set once, from the command line; names longer than 31 bytes are cut.
void set_program_name(std::string_view name);

// "zebfix" until set.
const char* program_name();

// A host message as one line, "zebfix: text\n", with the text escaped for
// the terminal (printable_text).
std::string message_line(std::string_view program, std::string_view text);

// Writes the program's message_line for text to the error stream: every
// message of the host's own goes through here.
void host_message(std::string_view text);

}  // namespace zh
