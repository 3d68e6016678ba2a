// The command line: bad command lines and what each is told, operands,
// "--", and the wrapping of the help text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/command_line/program_name.h"
#include "host/command_line/text_wrap.h"
#include "host/run/run_settings.h"
#include "support/e2e_data.h"

namespace {

// The error a command line gets from parsing or, once parsed, from making
// the run's settings (where key files are read); empty for a good one.
std::string command_line_error(const std::vector<std::string>& args,
                               zh::OptionSet set = zh::OptionSet::zebfix) {
    zh::ParsedOptions parsed = zh::parse_options(args, set);
    if (!parsed.error.empty()) return parsed.error;
    std::string error;
    zh::run_settings(parsed.options, error);
    return error;
}

// Each bad command line is told what is wrong with it, by the option's name.
TEST(HostOptions, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string demo_own_file =
        "--demo runs on a sample file of its own, so --file and --dry-run cannot be given with it";
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--model", "97"}, "--model must be 95, 100 or none, not '97'"},
        {{"--graphics"}, "option --graphics needs a value"},
        {{"--graphics", "maybe"}, "--graphics must be present, absent or tsr, not 'maybe'"},
        {{"--display", "tv"},
         "--display must be auto, window, braille, terminal, text or none, not 'tv'"},
        {{"--scale", "0"}, "--scale must be a whole number from 1 to 16, not '0'"},
        {{"--scale", "2x"}, "--scale must be a whole number from 1 to 16, not '2x'"},
        {{"--scale", "17"}, "--scale must be a whole number from 1 to 16, not '17'"},
        {{"--keys", "Bogus"}, "bad key script in --keys: unknown key 'Bogus' (token 1, column 1)"},
        {{"--keys", "\"open"},
         "bad key script in --keys: unterminated text '\"open' (token 1, column 1)"},
        {{"--keys-file", "/nonexistent/keys.txt"},
         "cannot read the key file '/nonexistent/keys.txt': No such file or directory"},
        {{"--help=yes"}, "option --help takes no value"},
        {{"-h=yes"}, "unknown option '-h=yes'"},
        {{"--yes=no"}, "option --yes takes no value"},
        {{"--crash-after-bytes", "-1"}, "--crash-after-bytes needs a number of bytes, not '-1'"},
        {{"--misplace-write", "0"},
         "--misplace-write needs the number of a write, from 1, not '0'"},
        {{"--fail-sync", "x"}, "--fail-sync needs the number of a sync, from 1, not 'x'"},
        // Only key scripts may be given more than once.
        {{"--model", "95", "--model", "100"}, "option --model is given more than once"},
        {{"--trace", "a.txt", "--trace=b.txt"}, "option --trace is given more than once"},
        {{"--demo", "--demo"}, "option --demo is given more than once"},
        // An empty value, as from an unset variable, names nothing.
        {{"--drive-c", ""}, "--drive-c needs a directory"},
        {{"--file", ""}, "--file needs the path of a data file"},
        {{"--trace", ""}, "--trace needs the path of a file"},
        {{"--screenshots="}, "--screenshots needs a directory"},
        // Modes and the options that do not go with them, in either order.
        {{"--demo", "--list"}, "--demo and --list cannot be combined"},
        {{"--list", "--demo"}, "--demo and --list cannot be combined"},
        {{"--demo", "--drive-c", "."},
         "--demo makes its own drive C:, so --drive-c cannot be given with it"},
        {{"--demo", "--dry-run"}, demo_own_file},
        {{"--demo", "--file", "x.dat"}, demo_own_file},
        {{"--file", "x.dat", "--drive-c", "."},
         "--file makes a drive C: that holds only that file, so --drive-c cannot be given with "
         "it"},
        {{"--list", "--dry-run"},
         "--list only reads the data file, so --dry-run cannot be given with it"},
        // The first conflict in its order wins; a bad option before them all.
        {{"--demo", "--file", "x.dat", "--drive-c", "."},
         "--demo makes its own drive C:, so --drive-c cannot be given with it"},
        {{"--demo", "--list", "--bogus"}, "unknown option '--bogus'"},
        {{"--dry-run", "--yes", "--quiet", "--no-backup", "--force", "--keys", "Enter", "--keys",
          "Esc"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(command_line_error(c.args), c.error);
    }
    // The example programs offer the machine options only.
    EXPECT_EQ(command_line_error({"--demo"}, zh::OptionSet::machine_only),
              "unknown option '--demo'");
    EXPECT_EQ(command_line_error({"--keys", "Enter", "--keys", "Esc"}, zh::OptionSet::machine_only),
              "");
}

// Each mode is one kind of run, and the switches set what they name.
TEST(HostOptions, SwitchesSetWhatTheyName) {
    struct Case {
        std::string arg;
        zh::RunKind kind;
    };
    const Case modes[] = {
        {"--dry-run", zh::RunKind::dry_run},
        {"--demo", zh::RunKind::demo},
        {"--list", zh::RunKind::list},
    };
    for (const Case& c : modes) {
        const std::vector<std::string> args = {c.arg};
        EXPECT_EQ(zh::parse_options(args, zh::OptionSet::zebfix).options.kind, c.kind) << c.arg;
    }
    EXPECT_EQ(zh::parse_options({}, zh::OptionSet::zebfix).options.kind, zh::RunKind::patch);
    const std::vector<std::string> args = {"--yes",   "--quiet", "--no-backup",
                                           "--force", "-h",      "--version"};
    const zh::HostOptions options = zh::parse_options(args, zh::OptionSet::zebfix).options;
    EXPECT_TRUE(options.yes && options.quiet && options.no_backup && options.force &&
                options.help && options.version);
    const zh::HostOptions none = zh::parse_options({}, zh::OptionSet::zebfix).options;
    EXPECT_FALSE(none.yes || none.quiet || none.no_backup || none.force || none.help ||
                 none.version);
}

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

// A host message is one line under the program's name, whatever bytes the
// text holds: a terminal control in a path or a process name is shown, not
// acted on, and a newline cannot start a line of its own.
TEST(HostMessage, IsOneEscapedLineUnderTheProgramsName) {
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"plain words", "zebfix: plain words\n"},
        {"/tmp/\x1b[2Jpalm", "zebfix: /tmp/\\x1B[2Jpalm\n"},
        {"two\nlines", "zebfix: two\\x0Alines\n"},
        {"caf\xc3\xa9", "zebfix: caf\xc3\xa9\n"},  // UTF-8 names are kept
    };
    for (const Case& c : cases) EXPECT_EQ(zh::message_line("zebfix", c.text), c.line) << c.text;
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
