// The bytes a terminal sends for key presses, turned into PC key words:
// escape sequences of xterm, the Linux console and rxvt for the cursor and
// function keys, ESC plus a letter for Alt+letter, and a lone ESC for Esc
// once no further byte follows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zh {

class TerminalKeyDecoder {
public:
    // Adds bytes as they were read.
    void feed(std::string_view bytes);
    // The next whole key, or nothing while no key is complete. Bytes of keys
    // that are not passed on (Ctrl letters, PgUp, PgDn, non-ASCII text) are
    // dropped.
    std::optional<uint16_t> next();
    // Whether the buffer starts with an escape sequence that may still grow.
    bool waiting_for_more() const;
    // No byte followed for a while: whatever waits is taken as typed, so a
    // lone ESC becomes the Esc key.
    void timeout();
    // Ctrl+C was typed: the user wants out.
    bool interrupted() const { return interrupted_; }

private:
    std::string buffer_;
    bool timed_out_ = false;
    bool interrupted_ = false;
};

}  // namespace zh
