// Key words from the key queue and the BIOS, key_ready, and Alt+letter codes.
#include <string>
#include <utility>
#include <vector>

#include "gfx/gfx_calls.h"
#include "gfx/lib.h"
#include "kbd/keys.h"
#include "support/draw_trace.h"
#include "support/harness.h"

namespace {

using zt::request;

class KeysTest : public zt::MachineTest {
protected:
    // A BIOS read with function ax, followed by the re-send of the mirror.
    std::vector<std::string> bios_read(uint16_t ax) {
        std::vector<std::string> lines = {request(KEYBOARD_INT, ax)};
        zt::gfx::resend(lines, gfx_mirror);
        return lines;
    }

    // After words taken from the queue (which make no request at all), the
    // next key_get asks the BIOS with function ax and gives its key.
    void expect_next_from_bios(uint16_t ax, uint16_t key) {
        EXPECT_TRUE(m().trace().empty());
        EXPECT_EQ(key_get(), key);
        EXPECT_TRUE(zt::lines_match(bios_read(ax), zt::requests_of(m().trace())));
    }
};

// {1, 2, 0} read once, then {7, 0} pushed: 7, 2, then the BIOS.
TEST_F(KeysTest, NewerSequenceIsReadFirstAndTheOlderOneContinues) {
    start_library();
    keys("0x1234");
    static const uint16_t first[] = {1, 2, 0};
    static const uint16_t second[] = {7, 0};
    key_push(first);
    EXPECT_EQ(key_get(), 1);
    key_push(second);
    EXPECT_EQ(key_get(), 7);
    EXPECT_EQ(key_get(), 2);
    expect_next_from_bios(0x1000, 0x1234);
}

TEST_F(KeysTest, EnterSequenceThenTheBios) {
    start_library();
    keys("Esc");
    key_push(KEYSEQ_ENTER);
    EXPECT_EQ(key_get(), KEY_ENTER);
    expect_next_from_bios(0x1000, 0x011B);
}

TEST_F(KeysTest, EmptySequenceGivesNothing) {
    static const uint16_t below[] = {5, 0};
    static const uint16_t empty[] = {0};
    key_push(below);
    key_push(empty);
    EXPECT_EQ(key_get(), 5);
    key_push(empty);
    keys("0x4400");
    EXPECT_EQ(key_get(), 0x4400);
    EXPECT_EQ(zt::requests_of(m().trace())[0], request(KEYBOARD_INT, 0x0000));
}

// Ten entries are held; the eleventh push ends the process with 255 at
// once: nothing printed, no request but the exit, the screen left in graphics.
TEST_F(KeysTest, EleventhPushEndsTheProcess) {
    start_library();
    m().capture_stderr();
    for (int i = 0; i < KEY_QUEUE_DEPTH; ++i) key_push(KEYSEQ_ENTER);
    EXPECT_EQ(m().run([] { key_push(KEYSEQ_ENTER); }), 255);
    EXPECT_EQ(m().captured_stderr(), "");
    EXPECT_EQ(m().trace(), std::vector<std::string>{"DOS exit 255"});
    EXPECT_EQ(m().graphics().settings().mode, 6);
}

TEST_F(KeysTest, TenSequencesAreReadNewestFirst) {
    static const uint16_t sequences[KEY_QUEUE_DEPTH][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
                                                           {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}};
    for (const auto& sequence : sequences) key_push(sequence);
    for (uint16_t expected = 10; expected >= 1; --expected) EXPECT_EQ(key_get(), expected);
    keys("Enter");
    expect_next_from_bios(0x0000, 0x1C0D);
}

// The BIOS functions follow model_code: 00h/01h for 0, 10h/11h otherwise.
// A read re-sends the mirror (here with settings the service never saw in
// this order); a poll does not.
TEST_F(KeysTest, BiosFunctionsFollowTheModel) {
    struct Case {
        int16_t model;
        uint16_t read, check;
    };
    const Case cases[] = {
        {0, 0x0000, 0x0100}, {95, 0x1000, 0x1100}, {100, 0x1000, 0x1100}, {1, 0x1000, 0x1100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        make_machine();
        start_library();
        gfx_set_font(FONT_SMALL);
        gfx_move_to(33, 44);
        gfx_set_color(0);
        m().clear_trace();
        model_code = c.model;
        keys("\"a\"");
        EXPECT_EQ(key_ready(), 1);
        EXPECT_EQ(key_get(), 0x1E61);
        EXPECT_EQ(key_ready(), 0);
        std::vector<std::string> expected = {request(KEYBOARD_INT, c.check)};
        for (const std::string& line : bios_read(c.read)) expected.push_back(line);
        expected.push_back(request(KEYBOARD_INT, c.check));
        EXPECT_TRUE(zt::lines_match(expected, zt::requests_of(m().trace())));
    }
}

// key_ready answers by the next word a key_get would read: exhausted
// entries (read up to their 0, not yet removed) are skipped, and the BIOS
// is polled only when no entry has a word left. It removes nothing.
TEST_F(KeysTest, ReadyAnswersByTheNextUnreadWord) {
    static const uint16_t older[] = {1, 2, 0};
    static const uint16_t newer[] = {7, 0};
    EXPECT_EQ(key_ready(), 0);  // empty queue, no key: polled
    key_push(older);
    EXPECT_EQ(key_ready(), 1);
    EXPECT_EQ(key_get(), 1);
    key_push(newer);
    EXPECT_EQ(key_get(), 7);
    EXPECT_EQ(key_ready(), 1);  // newer is exhausted, older still holds 2
    EXPECT_EQ(key_get(), 2);
    m().clear_trace();

    EXPECT_EQ(key_ready(), 0);  // only exhausted entries: polled, no key
    keys("Tab");
    EXPECT_EQ(key_ready(), 1);
    EXPECT_EQ(key_ready(), 1);  // still there
    EXPECT_TRUE(zt::lines_match({request(KEYBOARD_INT, 0x0100), request(KEYBOARD_INT, 0x0100),
                                 request(KEYBOARD_INT, 0x0100)},
                                zt::requests_of(m().trace())));
    EXPECT_EQ(key_get(), 0x0F09);
    EXPECT_EQ(m().keys_left(), 0u);
}

TEST(AltKeyCode, EveryLetterInBothCases) {
    // clang-format off
    const uint16_t expected[26] = {
        0x1E00, 0x3000, 0x2E00, 0x2000, 0x1200, 0x2100, 0x2200,  // A-G
        0x2300, 0x1700, 0x2400, 0x2500, 0x2600, 0x3200, 0x3100,  // H-N
        0x1800, 0x1900, 0x1000, 0x1300, 0x1F00, 0x1400, 0x1600,  // O-U
        0x2F00, 0x1100, 0x2D00, 0x1500, 0x2C00,                  // V-Z
    };
    // clang-format on
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(alt_key_code(static_cast<int16_t>('A' + i)), expected[i]) << char('A' + i);
        EXPECT_EQ(alt_key_code(static_cast<int16_t>('a' + i)), expected[i]) << char('a' + i);
    }
}

// Only the low byte is converted, so a value with a high byte counts as its
// low byte; characters above 127 (signed or not) are no letters.
TEST(AltKeyCode, NonLettersGiveZero) {
    const std::pair<int16_t, uint16_t> cases[] = {
        {'1', 0}, {'&', 0}, {' ', 0},  {0, 0},   {-1, 0},   {'@', 0},         {'[', 0},
        {'`', 0}, {'{', 0}, {0xC1, 0}, {-63, 0}, {0xE1, 0}, {0x0161, 0x1E00}, {0x017A, 0x2C00},
    };
    for (auto [ch, code] : cases) EXPECT_EQ(alt_key_code(ch), code) << "char " << ch;
}

}  // namespace
