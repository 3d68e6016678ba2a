// The host's keyboards: terminal byte sequences and SDL key events turned
// into the PC key words the program reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/command_line/key_file.h"
#include "host/command_line/options.h"
#include "host/display/sdl_keys.h"
#include "host/display/terminal_keys.h"
#include "host/display/typed_ahead.h"
#include "host/run/run_settings.h"
#include "support/e2e_data.h"

namespace {

// Calls next() until it yields nothing and returns the keys in order. An empty result doesn't
// prove that the buffer is empty: next() also stops at an unfinished sequence and at Ctrl+Z.
std::vector<uint16_t> decode(zh::TerminalKeyDecoder& decoder) {
    std::vector<uint16_t> keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    return keys;
}

// Decodes the bytes as if the user typed nothing more. The first pass takes what is complete;
// timeout() then ends the wait, so the second pass gets the keys of a sequence left open. For a
// lone ESC the first pass gives nothing and the second gives 0x011B.
std::vector<uint16_t> decode_bytes(const std::string& bytes) {
    zh::TerminalKeyDecoder decoder;
    decoder.feed(bytes);
    std::vector<uint16_t> keys = decode(decoder);
    decoder.timeout();
    std::vector<uint16_t> rest = decode(decoder);
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

// A key word holds the scan code in its high byte and the character in its low byte: 'a' is
// 0x1E61, with 0x61 the ASCII code. Keys without a character, such as Up at 0x4800, have a low
// byte of 0. Each row goes through a decoder of its own, so no pending bytes pass from one row to
// the next.
TEST(TerminalKeys, SequencesOfCommonTerminals) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint16_t> keys;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Enter (CR and LF)", "\r\n", {0x1C0D, 0x1C0D}},
        {"Tab, Backspace (DEL and BS)", "\t\x7f\x08", {0x0F09, 0x0E08, 0x0E08}},
        {"printable", "a Z~", {0x1E61, 0x3920, 0x2C5A, 0x297E}},
        {"Shift+Tab", "\x1b[Z", {0x0F00}},
        {"cursor keys, CSI and SS3", "\x1b[A\x1b[B\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        {"cursor key with a modifier", "\x1b[1;5C", {0x4D00}},
        {"Home and End, all spellings", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
        {"Insert and Delete", "\x1b[2~\x1b[3~", {0x5200, 0x5300}},
        {"F1..F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        {"F1..F5 as the Linux console sends them", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
        {"F1, F5..F10 as VT220", "\x1b[11~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {0x3B00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
        {"Alt+letter, either case", "\x1bq\x1bQ\x1bz", {0x1000, 0x1000, 0x2C00}},
        {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
        {"a lone Esc after the wait", "\x1b", {0x011B}},
        {"Alt+O cut short", "\x1bO", {0x1800}},
        {"keys without a key word are dropped", "\x1b[5~\x1b[6~\x1b[24~\x01\x1b" "1x", {0x2D78}},
        {"non-ASCII text is skipped whole", "\xc3\xa9" "b", {0x3062}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_bytes(c.bytes), c.keys);
    }
}

TEST(TerminalKeys, SequenceSplitOverReadsWaitsForItsEnd) {
    zh::TerminalKeyDecoder decoder;
    // The cut falls where the bytes are still ambiguous: ESC [ 2 may become Insert (ESC [ 2 ~) or
    // F10 (ESC [ 2 1 ~). The x before it is complete and must not be held back.
    decoder.feed("x\x1b[2");
    EXPECT_EQ(decode(decoder), (std::vector<uint16_t>{0x2D78}));
    EXPECT_TRUE(decoder.waiting_for_more());
    decoder.feed("1~");
    EXPECT_EQ(decode(decoder), (std::vector<uint16_t>{0x4400}));
    EXPECT_FALSE(decoder.waiting_for_more());

    // An ESC alone stays pending until the wait runs out, and a new byte
    // cancels an earlier timeout.
    decoder.feed("\x1b");
    EXPECT_TRUE(decode(decoder).empty());
    // No key is fetched between this timeout and the next feed. If the timeout still held after
    // the feed, the ESC would come out as 0x011B and the bracket and D as text, instead of the one
    // Left key 0x4B00.
    decoder.timeout();
    decoder.feed("[");
    EXPECT_TRUE(decode(decoder).empty());
    decoder.feed("D");
    EXPECT_EQ(decode(decoder), (std::vector<uint16_t>{0x4B00}));
}

// Ctrl+Z stops the decoding where it was typed, so the keys after it come
// once the stop is over.
TEST(TerminalKeys, CtrlZIsNotedBetweenTheKeysAroundIt) {
    zh::TerminalKeyDecoder decoder;
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the b would become part of the escape.
    decoder.feed(
        "a\x1a"
        "b");
    EXPECT_EQ(decoder.next(), std::optional<uint16_t>(0x1E61));
    // Only the a has been decoded so far. The Ctrl+Z behind it is already in the buffer but must
    // not be reported before next() reaches it.
    EXPECT_FALSE(decoder.take_suspend());
    EXPECT_EQ(decoder.next(), std::nullopt);
    // Asking also clears the note, so one Ctrl+Z gives one true and the second call gives false.
    EXPECT_TRUE(decoder.take_suspend());
    EXPECT_FALSE(decoder.take_suspend());
    EXPECT_EQ(decode(decoder), (std::vector<uint16_t>{0x3062}));
    EXPECT_FALSE(decoder.interrupted());
}

TEST(TerminalKeys, CtrlCInterruptsAndDropsTheRest) {
    zh::TerminalKeyDecoder decoder;
    decoder.feed(
        "a\x03"
        "b");
    // The a typed before Ctrl+C is still delivered, while the b after it, which would be 0x3062,
    // never appears. After Ctrl+Z, by contrast, the later keys do come.
    EXPECT_EQ(decode(decoder), (std::vector<uint16_t>{0x1E61}));
    EXPECT_TRUE(decoder.interrupted());
}

// Which keys of a sequence a held key's rule drops: only the same key as
// one that answered a box, each less than HELD_KEY_REPEAT after the one
// before it, taken or not, and never a key a click typed.
TEST(HeldKey, DropsOnlyTheRepeatsOfAKeyThatAnswered) {
    using ms = std::chrono::milliseconds;
    constexpr uint16_t ENTER = 0x1C0D, TAB = 0x0F09;
    // The count is used as milliseconds, the unit of Press::at. The rows with fixed times need a
    // limit above 34, since the widest gap that must still count as a repeat is the one from 66 to
    // 100.
    const int limit = static_cast<int>(zh::HELD_KEY_REPEAT.count());
    struct Press {
        uint16_t key;
        int at;        // ms
        bool answers;  // passed on, it answers its box
        bool dropped;  // expected
        bool clicked = false;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
    };
    // In the second row the last press comes 2 * limit - 2 after the first but only limit - 1
    // after the one before it, so it is dropped: the gap is measured from the previous press. A
    // gap of exactly limit, as in the third row, already makes a new press.
    const Case cases[] = {
        {"held at 30 a second",
         {{ENTER, 0, true, false},
          {ENTER, 33, true, true},
          {ENTER, 66, true, true},
          {ENTER, 100, true, true}}},
        {"a chain longer than the limit from its first key",
         {{ENTER, 0, true, false},
          {ENTER, limit - 1, true, true},
          {ENTER, 2 * limit - 2, true, true}}},
        {"let go for the limit",
         {{ENTER, 0, true, false}, {ENTER, limit, true, false}, {ENTER, limit + 10, true, true}}},
        {"a key that did not answer repeats freely",
         {{TAB, 0, false, false}, {TAB, 30, false, false}, {ENTER, 40, true, false}}},
        {"another key in between ends the repeat",
         {{ENTER, 0, true, false}, {TAB, 10, false, false}, {ENTER, 20, true, false}}},
        {"a click on a drawn button is a press of its own",
         {{ENTER, 0, true, false}, {ENTER, 40, true, false, true}, {ENTER, 60, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each row, so that a chain of repeats can't run on into the next row,
        // whose times start at 0 again.
        zh::HeldKey held;
        for (const Press& press : c.presses) {
            const zh::TimedKey key{press.key, ms(press.at), press.clicked};
            // The question comes before answered(), and for every press. A dropped press is
            // reported in no other way, so this call alone must move the chain's last time
            // forward.
            const bool dropped = held.repeats(key);
            EXPECT_EQ(dropped, press.dropped) << "at " << press.at;
            if (!dropped && press.answers) held.answered(key);
        }
    }
}

TEST(SdlKeys, KeyPressesAndText) {
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        uint16_t key;
    };
    // A key of 0 means that the press gives no key word. The right Alt key counts as Alt when it
    // is alone, as with z, but not together with KMOD_MODE.
    const std::vector<Case> cases = {
        {SDLK_RETURN, KMOD_NONE, 0x1C0D},
        {SDLK_KP_ENTER, KMOD_NONE, 0x1C0D},
        {SDLK_ESCAPE, KMOD_NONE, 0x011B},
        {SDLK_TAB, KMOD_NONE, 0x0F09},
        {SDLK_TAB, KMOD_LSHIFT, 0x0F00},
        {SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
        {SDLK_F1, KMOD_NONE, 0x3B00},
        {SDLK_F10, KMOD_NONE, 0x4400},
        {SDLK_HOME, KMOD_NONE, 0x4700},
        {SDLK_UP, KMOD_NONE, 0x4800},
        {SDLK_LEFT, KMOD_NONE, 0x4B00},
        {SDLK_RIGHT, KMOD_NONE, 0x4D00},
        {SDLK_END, KMOD_NONE, 0x4F00},
        {SDLK_DOWN, KMOD_NONE, 0x5000},
        {SDLK_INSERT, KMOD_NONE, 0x5200},
        {SDLK_DELETE, KMOD_NONE, 0x5300},
        {SDLK_a, KMOD_LALT, 0x1E00},
        {SDLK_z, KMOD_RALT, 0x2C00},
        // Printable keys come as text; AltGr and Ctrl letters are no Alt keys.
        {SDLK_a, KMOD_NONE, 0},
        {SDLK_SPACE, KMOD_NONE, 0},
        {SDLK_q, KMOD_RALT | KMOD_MODE, 0},
        {SDLK_c, KMOD_LCTRL, 0},
        {SDLK_F11, KMOD_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        EXPECT_EQ(zh::sdl_key_word(c.sym, c.mod), c.key);
    }
    EXPECT_EQ(zh::sdl_text_key_words("a Z"), (std::vector<uint16_t>{0x1E61, 0x3920, 0x2C5A}));
    // The two UTF-8 bytes of the accented letter give no key at all, and the exclamation mark
    // after them still does.
    EXPECT_EQ(zh::sdl_text_key_words("\xc3\xa9!"), (std::vector<uint16_t>{0x0221}));
}

TEST(HostOptions, KeyScriptsJoinInCommandLineOrder) {
    zt::e2e::ScratchDrive dir;  // a file name of its own, also in parallel runs
    const std::string file = (dir.root() / "keys.txt").string();
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the settings are made from it.
    std::ofstream(file) << "Tab\nF9\n";
    const std::vector<std::string> args = {"--keys",     "Enter",     "--keys-file", file,
                                           "--keys=Esc", "--scale=3", "--model",     "95"};
    zh::ParsedOptions parsed = zh::parse_options(args, zh::OptionSet::zebfix);
    ASSERT_EQ(parsed.error, "");
    std::string error;
    const std::optional<zh::RunSettings> settings = zh::run_settings(parsed.options, error);
    ASSERT_TRUE(settings) << error;
    // Enter is from the first --keys, Tab and F9 are from the file, and Esc is from the --keys=
    // form.
    EXPECT_EQ(settings->session.keys, (std::vector<uint16_t>{0x1C0D, 0x0F09, 0x4300, 0x011B}));
    EXPECT_EQ(parsed.options.scale, 3);
    EXPECT_EQ(parsed.options.model, zm::Model::hp95);
    EXPECT_EQ(parsed.options.display, zh::DisplayChoice::automatic);
}

// Key files that are not files of keys are refused, when the settings are
// made, before anything blocks or fills memory; a bad byte in one is named
// with its place.
TEST(HostOptions, KeyFilesThatCannotBeScriptsAreRefused) {
    zt::e2e::ScratchDrive dir;
    const std::filesystem::path fifo = dir.root() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path big = dir.root() / "big.txt";
    std::ofstream(big) << "Enter";
    // Growing the file fills it with zero bytes up to one byte over the limit, without the test
    // having to write them.
    std::filesystem::resize_file(big, zh::KEY_FILE_MAX_BYTES + 1);
    const std::filesystem::path nul = dir.root() / "nul.txt";
    // The length is given because the text contains a zero byte, at which a string made from the
    // bare literal would end. The 14 bytes are Enter and the newline (6), Ta, zero and b (4), the
    // space (1) and Esc (3). The bad token starts at the seventh byte, so the expected column 7
    // counts from the start of the file, not of the line.
    std::ofstream(nul, std::ios::binary) << std::string("Enter\nTa\0b Esc", 14);
    struct Case {
        std::string path;
        std::string error_part;
    };
    const Case cases[] = {
        {dir.root().string(), "it is a directory"},
        {fifo.string(), "it is a FIFO"},
        {"/dev/zero", "it is a device"},
        {big.string(), "larger than 16 MiB"},
        {(dir.root() / "missing").string(), "cannot read"},
        {nul.string(), "unknown key 'Ta\\x00b' (token 2, column 7)"},
    };
    // The error of the settings made from one --keys-file.
    const auto key_file_error = [](const std::string& path) {
        const std::vector<std::string> args = {"--keys-file", path};
        zh::ParsedOptions parsed = zh::parse_options(args, zh::OptionSet::zebfix);
        EXPECT_EQ(parsed.error, "") << "the file is not read while parsing";
        std::string error;
        EXPECT_FALSE(zh::run_settings(parsed.options, error)) << path;
        return error;
    };
    for (const Case& c : cases) {
        const std::string error = key_file_error(c.path);
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.path << ": " << error;
    }

    // The FIFO is refused unopened: a writer waiting on it keeps waiting.
    std::atomic<bool> writer_went_on{false};
    std::thread writer([&] {
        // Opening a FIFO for writing blocks until someone opens it for reading, so the flag set
        // after it shows whether a reader came.
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        writer_went_on = true;
        if (fd >= 0) close(fd);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer waits in open
    // The checks from here to the join must not leave the test early: destroying a thread that has
    // not been joined ends the process. EXPECT carries on after a failure, where ASSERT would
    // return.
    EXPECT_NE(key_file_error(fifo.string()), "");
    // Gives a writer that was let go time to set the flag before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(writer_went_on);
    // With O_NONBLOCK this open returns at once, whether or not a writer is there. It has to come
    // before the join, which would otherwise wait forever for the blocked writer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets it go
    writer.join();
    if (reader >= 0) close(reader);
}

}  // namespace
