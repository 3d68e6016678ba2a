#include "host/command_line/program_name.h"

#include <algorithm>
#include <cstring>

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

}  // namespace zh
