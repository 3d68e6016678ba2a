// The command line: operands, "--", and the wrapping of the help text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/command_line/text_wrap.h"
#include "support/e2e_data.h"

namespace {

TEST(HostOptions, OperandsAreRefusedAndAPathOneSuggestsTheOptionForIt) {
    zt::e2e::ScratchDrive scratch;
    const std::string palm = (scratch.root() / "palm").string();
    const std::string spaced = (scratch.root() / "my palm's").string();
    const std::string file = (scratch.root() / "notes.txt").string();
    std::filesystem::create_directory(palm);
    std::filesystem::create_directory(spaced);
    std::ofstream(file) << "x";

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{palm}, "unexpected argument '" + palm + "'; did you mean --drive-c " + palm + "?"},
        {{"--list", "--", spaced},
         "unexpected argument '" + spaced + "'; did you mean --drive-c '" +
             (scratch.root() / "my palm'\\''s").string() + "'?"},
        {{file}, "unexpected argument '" + file + "'; did you mean --file " + file + "?"},
        {{"--list", "nowhere.dat"}, "unexpected argument 'nowhere.dat'"},
        {{"--", "--list"}, "unexpected argument '--list'"},
        {{"--drive-c", palm, "--"}, ""},
        {{"--trace", "--", "--list"}, ""},  // "--" as an option's value is just the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        zh::ParsedOptions parsed = zh::parse_options(c.args, zh::OptionSet::zebfix);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// An unknown option that a user option's name is close to is answered with
// that option; one that could be several, or is far from every one, is not.
TEST(HostOptions, NearMissesNameTheOptionMeant) {
    struct Case {
        std::string given;
        std::string meant;  // empty: no suggestion
    };
    const Case cases[] = {
        {"--drive", "--drive-c"},    // the start of one name
        {"--dryrun", "--dry-run"},   // other dashes
        {"--DRY_RUN", "--dry-run"},  // other case and underscores
        {"-list", "--list"},         // one dash
        {"--lsit", "--list"},        // two letters swapped
        {"--displya", "--display"},
        {"--key", "--keys"},  // the shortest of the names it begins
        {"--nobackup", "--no-backup"},
        {"--forse", "--force"},
        {"--d", ""},        // too short to tell
        {"--verbose", ""},  // near none
        {"--crash", ""},    // test options are not offered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::vector<std::string> args = {c.given};
        const std::string error = zh::parse_options(args, zh::OptionSet::zebfix).error;
        EXPECT_EQ(error, "unknown option '" + c.given + "'" +
                             (c.meant.empty() ? "" : "; did you mean " + c.meant + "?"));
    }
    // The example programs suggest only what they offer.
    const std::vector<std::string> demo = {"--dmeo"};
    EXPECT_EQ(zh::parse_options(demo, zh::OptionSet::machine_only).error,
              "unknown option '--dmeo'");
}

// A key named as other programs name it is answered with the script's own
// name for it; a name that is nobody's gets the plain error.
TEST(HostOptions, KeyNamesOfOtherProgramsNameTheKeyMeant) {
    struct Case {
        std::string script;
        std::string error;  // after "bad key script in --keys: "
    };
    const Case cases[] = {
        {"Return", "unknown key 'Return' (token 1, column 1); did you mean Enter?"},
        {"Tab ESCAPE", "unknown key 'ESCAPE' (token 2, column 5); did you mean Esc?"},
        {"Shift-Tab", "unknown key 'Shift-Tab' (token 1, column 1); did you mean Shift+Tab?"},
        {"alt-x", "unknown key 'alt-x' (token 1, column 1); did you mean alt+x?"},
        {"PageDown", "unknown key 'PageDown' (token 1, column 1); did you mean PgDn?"},
        {"Del", "unknown key 'Del' (token 1, column 1); did you mean Delete?"},
        {"Hyper", "unknown key 'Hyper' (token 1, column 1)"},
        {"Alt-", "unknown key 'Alt-' (token 1, column 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::vector<std::string> args = {"--keys", c.script};
        EXPECT_EQ(zh::parse_options(args, zh::OptionSet::zebfix).error,
                  "bad key script in --keys: " + c.error);
    }
}

// Every option's other spelling is listed beside it.
TEST(HelpText, ListsEachOptionWithItsOtherSpelling) {
    const std::string help = zh::help_text("zebfix", zh::OptionSet::zebfix);
    EXPECT_NE(help.find("\n  -h, --help "), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --version "), std::string::npos) << help;
}

// Each display by its name; "terminal" is another word for the braille
// display, which it was called before.
TEST(HostOptions, DisplaysByName) {
    struct Case {
        const char* given;
        zh::DisplayChoice display;
    };
    const Case cases[] = {
        {"auto", zh::DisplayChoice::automatic},  {"window", zh::DisplayChoice::window},
        {"braille", zh::DisplayChoice::braille}, {"terminal", zh::DisplayChoice::braille},
        {"text", zh::DisplayChoice::text},       {"none", zh::DisplayChoice::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::vector<std::string> args = {"--display", c.given};
        zh::ParsedOptions parsed = zh::parse_options(args, zh::OptionSet::zebfix);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.display, c.display);
    }
    const std::vector<std::string> args = {"--display", "dots"};
    EXPECT_EQ(zh::parse_options(args, zh::OptionSet::zebfix).error,
              "--display must be auto, window, braille, terminal, text or none, not 'dots'");
}

// The option fuzzer reaches an option's handler only through its name in
// the dictionary, so an option missing there goes untested by it.
TEST(HostOptions, FuzzDictionaryHoldsEveryOptionAndChoice) {
    std::ifstream in(ZEBFIX_SOURCE_DIR "/fuzz/dict/options.dict");
    ASSERT_TRUE(in) << "no fuzz/dict/options.dict";
    std::set<std::string> entries;
    for (std::string line; std::getline(in, line);) entries.insert(line);
    const auto expect_entry = [&](std::string_view word) {
        const std::string quoted = "\"" + std::string(word) + "\"";
        EXPECT_TRUE(entries.count(quoted)) << quoted;
        EXPECT_TRUE(entries.count("\"\\x00" + std::string(word) + "\\x00\"")) << quoted;
    };
    for (const zh::OptionSpec& option : zh::option_table()) {
        expect_entry(option.name);
        if (option.alias) expect_entry(option.alias);
        for (std::string_view choice : option.choices)
            EXPECT_TRUE(entries.count("\"" + std::string(choice) + "\"")) << choice;
    }
}

TEST(HelpText, WrapsUnderAHangingHead) {
    struct Case {
        std::string head;
        std::string body;
        std::string text;
    };
    // Column 6, width 16: ten characters of body a line.
    const std::vector<Case> cases = {
        {"  -a", "one two three four", "  -a  one two\n      three four\n"},
        {"  -abc", "fits", "  -abc\n      fits\n"},  // no room for two spaces
        {"  -a", "first\nsecond", "  -a  first\n      second\n"},
        {"  -a", "unbreakable-word ok", "  -a  unbreakable-word\n      ok\n"},
        {"  -a", "", "  -a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head + " / " + c.body);
        EXPECT_EQ(zh::hanging_paragraphs(c.head, c.body, 6, 16), c.text);
    }
}

}  // namespace
