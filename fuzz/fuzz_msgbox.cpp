// The message box on arbitrary texts, captions, titles and key streams:
// no crash, no access outside a buffer, the heap back to its level and the
// screen restored when the box returns.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/lib.h"
#include "machine/machine.h"
#include "shell/reset.h"
#include "ui/msgbox.h"

namespace {

constexpr uint16_t KEYS[] = {0x1C0D, 0x011B, 0x0F09, 0x0F00, 0x3920, 0x4300, 0x4400,
                             0x1E61, 0x1E41, 0x1800, 0x4B00, 0x4D00, 0x4700, 0x4F00,
                             0x5200, 0x5300, 0x0E08, 0x0231, 0x2B7C, 0x2F00};

// Splits the input at 0 bytes into title, text, buttons and key bytes.
std::vector<std::string> fields(const uint8_t* data, size_t size) {
    std::vector<std::string> out(4);
    size_t field = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && field < 3) {
            ++field;
        } else {
            out[field] += static_cast<char>(data[i] ? data[i] : 1);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> f = fields(data, size);
    const std::string& title = f[0];
    const std::string& text = f[1];
    const std::string& buttons = f[2];
    const std::string& key_bytes = f[3];
    bool with_input = !title.empty() && (title[0] & 1);

    program_reset();
    zm::Machine machine;
    machine.capture_stderr();
    lib_init(1);
    for (unsigned char c : key_bytes) machine.add_keys({&KEYS[c % std::size(KEYS)], 1});
    // Every box ends once the script runs out: F10 always closes it.
    const uint16_t f10 = 0x4400;
    machine.add_keys({&f10, 1});

    const auto before = machine.screen().bits();
    const size_t heap_before = machine.heap().stats().bytes_in_use;
    char input[MSG_FORMAT_SIZE] = {};
    auto status = machine.run([&] {
        // The text is an argument, never the format: a '%' in it is shown.
        msg_box(title.empty() ? nullptr : title.c_str(), "%s", with_input ? input : nullptr,
                buttons.empty() ? nullptr : buttons.c_str(), text.c_str());
    });
    if (!status) {
        if (machine.heap().stats().bytes_in_use != heap_before) std::abort();
        if (machine.screen().bits() != before) std::abort();
    }
    program_reset();
    return 0;
}
