#include "host/command_line/program_name.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/printable.h"

namespace zh {

namespace {

// A fixed buffer rather than a std::string: a signal handler reads it.
char name_buffer[32] = "zebfix";

}  // namespace

void set_program_name(std::string_view name) {
    const size_t length = std::min(name.size(), sizeof name_buffer - 1);
    std::memcpy(name_buffer, name.data(), length);
    name_buffer[length] = '\0';
}

const char* program_name() { return name_buffer; }

std::string message_line(std::string_view program, std::string_view text) {
    return std::string(program) + ": " + printable_text(text) + "\n";
}

void host_message(std::string_view text) {
    std::fputs(message_line(program_name(), text).c_str(), stderr);
}

}  // namespace zh
