#include "kbd/keys.h"

#include "gfx/exit_codes.h"
#include "gfx/gfx_state.h"
#include "gfx/lib.h"
#include "platform/platform.h"

const uint16_t KEYSEQ_ENTER[2] = {KEY_ENTER, 0};

namespace {

// The key queue: a stack of read positions into pushed sequences. Entry 0
// is the oldest; the newest is read first.
const uint16_t* key_queue[KEY_QUEUE_DEPTH];
int16_t key_queue_top = -1;

constexpr uint16_t BIOS_READ_KEY = 0x0000;
constexpr uint16_t BIOS_CHECK_KEY = 0x0100;
constexpr uint16_t BIOS_READ_EXTENDED = 0x1000;
constexpr uint16_t BIOS_CHECK_EXTENDED = 0x1100;

// Scan codes of the letter keys A to Z.
// clang-format off
constexpr uint8_t ALT_LETTER_SCAN[26] = {
    /* A */ 0x1E, /* B */ 0x30, /* C */ 0x2E, /* D */ 0x20, /* E */ 0x12, /* F */ 0x21, /* G */ 0x22,
    /* H */ 0x23, /* I */ 0x17, /* J */ 0x24, /* K */ 0x25, /* L */ 0x26, /* M */ 0x32, /* N */ 0x31,
    /* O */ 0x18, /* P */ 0x19, /* Q */ 0x10, /* R */ 0x13, /* S */ 0x1F, /* T */ 0x14, /* U */ 0x16,
    /* V */ 0x2F, /* W */ 0x11, /* X */ 0x2D, /* Y */ 0x15, /* Z */ 0x2C,
};
// clang-format on

}  // namespace

void key_push(const uint16_t* sequence) {
    // A full queue ends the process at once: no message, no library stop.
    // DOS reports an exit status of -1 as 255; passing 255 itself gives
    // that same code on every platform.
    if (key_queue_top >= KEY_QUEUE_DEPTH - 1) plat_exit(EXIT_KEY_QUEUE_FULL);
    key_queue[++key_queue_top] = sequence;
}

uint16_t key_get() {
    while (key_queue_top >= 0) {
        uint16_t key = *key_queue[key_queue_top]++;
        if (key != 0) return key;
        --key_queue_top;  // sequence used up: go on with the one below
    }
    Regs regs{};
    regs.ax = model_code ? BIOS_READ_EXTENDED : BIOS_READ_KEY;
    plat_int86(KEYBOARD_INT, &regs, &regs);
    // Whatever ran while the BIOS waited may have changed the service's
    // settings; put the mirror back in force.
    gfx_apply_state(&gfx_mirror);
    return regs.ax;
}

int16_t key_ready() {
    // Entries whose words are all read stay until the next key_get; they are
    // skipped here, so the answer is the one the next key_get would give.
    for (int i = key_queue_top; i >= 0; --i) {
        if (*key_queue[i] != 0) return 1;
    }
    // The check functions leave the key in the buffer and report through the
    // zero flag (set: no key). The platform call hands the flags back.
    Regs regs{};
    regs.ax = model_code ? BIOS_CHECK_EXTENDED : BIOS_CHECK_KEY;
    plat_int86(KEYBOARD_INT, &regs, &regs);
    return (regs.flags & FLAG_ZERO) ? 0 : 1;
}

uint16_t alt_key_code(int16_t ch) {
    // Only the low byte counts, a letter in either case; -1 (low byte FFh)
    // and every character above 127 are no letters.
    uint16_t upper = static_cast<uint16_t>(ch & 0xFF);
    if (upper >= 'a' && upper <= 'z') upper = static_cast<uint16_t>(upper - 'a' + 'A');
    if (upper < 'A' || upper > 'Z') return 0;
    return static_cast<uint16_t>(ALT_LETTER_SCAN[upper - 'A'] << 8);
}

void key_queue_reset() {
    for (auto& entry : key_queue) entry = nullptr;
    key_queue_top = -1;
}
