// The bytes a terminal sends for key presses, turned into PC key words:
// escape sequences of xterm, the Linux console and rxvt for the cursor and
// function keys, ESC plus a letter for Alt+letter, and a lone ESC for Esc
// once no further byte follows it. Ctrl+C and Ctrl+Z, which raw mode reads
// as bytes, are noted rather than passed on.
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
    // Whether Ctrl+Z was typed since the last call: the user wants the
    // shell for a while. next() stops at it, so the keys after it come
    // once it is dealt with.
    bool take_suspend();

private:
    std::string buffer_;
    bool timed_out_ = false;
    bool interrupted_ = false;
    bool suspend_ = false;
};

}  // namespace zh
