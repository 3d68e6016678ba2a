/*
 * Checks how script text becomes 16-bit key words, with the scan code in the high byte and the
 * character, if there is one, in the low byte. The script tests run whole strings through
 * parse_key_script, which reports either keys or an error text. The key-word tests call the
 * lookups for one character and for one key name directly, where 0 means there is no such key. No
 * machine is started, so the tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/keyscript.h"

namespace {

using Keys = std::vector<uint16_t>;

// An empty error string is the sign of success, so it is checked beside the keys. Names match in
// either case, and a quoted text gives one word per character: "x y" becomes 0x2D78, 0x3920,
// 0x1579.
TEST(KeyScript, ScriptsGiveTheirKeyWords) {
    struct Case {
        std::string_view script;
        Keys keys;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"Enter Esc Tab Shift+Tab Backspace Space",
         {0x1C0D, 0x011B, 0x0F09, 0x0F00, 0x0E08, 0x3920}},
        {"enter ESC sHIFT+tAB", {0x1C0D, 0x011B, 0x0F00}},
        {"F1 F2 F3 F4 F5 F6 F7 F8 F9 F10",
         {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
        {"Home Up PgUp Left Right End Down PgDn Insert Delete",
         {0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300}},
        {"Alt+Q alt+a ALT+z", {0x1000, 0x1E00, 0x2C00}},
        {"0x1c0d 0X4400 0x1 0xFFFF 0x0a", {0x1C0D, 0x4400, 0x0001, 0xFFFF, 0x000A}},
        {"\"aA1 |%\"", {0x1E61, 0x1E41, 0x0231, 0x3920, 0x2B7C, 0x0625}},
        {R"("say \"hi\" \\")",
         {0x1F73, 0x1E61, 0x1579, 0x3920, 0x2822, 0x2368, 0x1769, 0x2822, 0x3920, 0x2B5C}},
        {"\"\" Enter", {0x1C0D}},
        {"\tEsc\n\"x y\"  F10\n", {0x011B, 0x2D78, 0x3920, 0x1579, 0x4400}},
    };
    for (const Case& c : cases) {
        zm::KeyScriptResult result = zm::parse_key_script(c.script);
        EXPECT_EQ(result.error, "") << "script: " << c.script;
        EXPECT_EQ(result.keys, c.keys) << "script: " << c.script;
    }
}

// Tokens and columns count from 1: in "Enter Entr" the bad token is the second and starts at
// column 7.
TEST(KeyScript, BadScriptsNameTheTokenAndItsPlace) {
    struct Case {
        std::string_view script;
        std::string_view error_part;  // the token and its position
    };
    // An unterminated text is quoted by its first 40 characters only.
    const std::string unterminated = "Esc \"" + std::string(5000, 'a');
    // The opening quote counts towards the 40 characters, which leaves room for 39 letters.
    const std::string quoted_start = "'\"" + std::string(39, 'a') + "...' (token 2, column 5)";
    // The first script passes its length, 9, because a view built from the bare literal would stop
    // at the embedded NUL.
    const Case cases[] = {
        {std::string_view("Enter A\0B", 9), "unknown key 'A\\x00B' (token 2, column 7)"},
        {unterminated, quoted_start},
        {"Enter Entr", "'Entr' (token 2, column 7)"},
        {"F11", "'F11' (token 1, column 1)"},
        {"Alt+1", "'Alt+1' (token 1"},
        {"Alt+", "'Alt+' (token 1"},
        {"Alt+QQ", "'Alt+QQ' (token 1"},
        {"a", "'a' (token 1"},
        {"Esc 0x0", "'0x0' (token 2, column 5)"},
        {"0x0000", "key word 0 would end the key sequence '0x0000' (token 1"},
        {"0x12345", "'0x12345' (token 1"},
        {"0x", "'0x' (token 1"},
        {"0xG1", "'0xG1' (token 1"},
        {"Esc \"abc", "'\"abc' (token 2, column 5)"},
        {R"("ab\")", R"('"ab\"' (token 1)"},
        {R"("a\qb")", R"('"a\q' (token 1)"},
        {"\"tab\there\"", "(token 1, column 1)"},
        {"\"\xC3\xA9\"", "(token 1, column 1)"},
        {"\"ab\"Enter", "'\"ab\"Enter' (token 1"},
        {"ab\"c\"", "'ab\"c\"' (token 1"},
    };
    for (const Case& c : cases) {
        zm::KeyScriptResult result = zm::parse_key_script(c.script);
        // A substring search lets a case give only the part of the message it cares about.
        EXPECT_NE(result.error.find(c.error_part), std::string::npos)
            << "script: " << c.script << "\nerror: " << result.error;
        // A failure discards the keys already parsed: "Enter Entr" must not return the word for
        // Enter.
        EXPECT_TRUE(result.keys.empty()) << "script: " << c.script;
    }
}

// The letter keys of the standard PC keyboard, A to Z.
constexpr uint8_t LETTER_SCANS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

TEST(KeyWords, LettersAndAltLettersUseTheLetterKeys) {
    for (int i = 0; i < 26; ++i) {
        const char upper = static_cast<char>('A' + i);
        const char lower = static_cast<char>('a' + i);
        // With Alt the low byte stays 0, so the shifted scan code is the whole word: A gives
        // 0x1E00 with Alt and 0x1E41 as a character.
        const uint16_t scan = static_cast<uint16_t>(LETTER_SCANS[i] << 8);
        EXPECT_EQ(zm::key_word_for_char(upper), scan | upper) << upper;
        EXPECT_EQ(zm::key_word_for_char(lower), scan | lower) << lower;
        EXPECT_EQ(zm::key_word_for_name(std::string("Alt+") + upper), scan) << upper;
        EXPECT_EQ(zm::key_word_for_name(std::string("alt+") + lower), scan) << lower;
    }
}

TEST(KeyWords, ShiftedCharactersShareTheKeyOfTheirPartner) {
    // Each character above is typed with Shift on the key of the one below it.
    const std::string_view plain = "1234567890-=[]\\;',./`";
    // Paired with plain by index, so both strings must keep the same length and order.
    const std::string_view shifted = "!@#$%^&*()_+{}|:\"<>?~";
    // Scan codes for the first twelve characters of plain, 1 to =. The later ones are only
    // compared with their partners.
    const uint8_t digit_row[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};
    for (size_t i = 0; i < plain.size(); ++i) {
        const uint16_t plain_key = zm::key_word_for_char(plain[i]);
        const uint16_t shifted_key = zm::key_word_for_char(shifted[i]);
        EXPECT_EQ(plain_key & 0xFF, static_cast<uint8_t>(plain[i])) << plain[i];
        EXPECT_EQ(shifted_key & 0xFF, static_cast<uint8_t>(shifted[i])) << shifted[i];
        EXPECT_EQ(plain_key >> 8, shifted_key >> 8) << plain[i] << " and " << shifted[i];
        // The elements are single bytes, so sizeof is also their count.
        if (i < sizeof digit_row) {
            EXPECT_EQ(plain_key >> 8, digit_row[i]) << plain[i];
        }
    }
    EXPECT_EQ(zm::key_word_for_char(' '), 0x3920);
    EXPECT_EQ(zm::key_word_for_char('\\'), 0x2B5C);
    EXPECT_EQ(zm::key_word_for_char('~'), 0x297E);
}

TEST(KeyWords, OnlyPrintableCharactersAndKnownNamesHaveKeyWords) {
    for (char ch : {'\0', '\t', '\x1F', '\x7F', '\x80', '\xFF'}) {
        EXPECT_EQ(zm::key_word_for_char(ch), 0) << static_cast<int>(ch);
    }
    // Names must match whole, so the trailing space in "Enter " fails. Hex words belong to the
    // script syntax and are not key names.
    for (std::string_view name :
         {"", "Ente", "Enter ", "F0", "F11", "Alt+", "Alt+1", "Alt+ab", "Shift+Enter", "0x1C0D"}) {
        EXPECT_EQ(zm::key_word_for_name(name), 0) << name;
    }
    EXPECT_EQ(zm::key_word_for_name("pgdn"), 0x5100);
}

}  // namespace
