// What the build writes besides the executables: the manual page and the
// bash completion (both from the option table), and what installs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "support/e2e_data.h"
#include "support/e2e_run.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using zt::e2e::lines_of;
using zt::e2e::ScratchDrive;

// Each option line of --help as it starts: "--model 95|100|none".
std::vector<std::string> help_option_heads(const std::string& help) {
    std::vector<std::string> heads;
    // After the other spellings ("-h, --help").
    const std::regex option_line("^  (?:-[a-z], )?(-[^ ]*( [^ ]+)?)(  .*)?$");
    std::smatch match;
    for (const std::string& line : lines_of(help)) {
        if (std::regex_match(line, match, option_line)) heads.push_back(match[1]);
    }
    return heads;
}

// Whether the rendered page has an entry headed by the option: a line that
// starts with it (after the aliases), not a mention in some text.
bool has_entry(const std::string& page, const std::string& head) {
    const std::regex entry("^ +(-[a-z], )*(.*)$");
    std::smatch match;
    for (const std::string& line : lines_of(page)) {
        if (!std::regex_match(line, match, entry)) continue;
        const std::string rest = match[2];
        if (rest == head || rest.starts_with(head + " ")) return true;
    }
    return false;
}

TEST(EndToEndManual, ListsEveryOptionOfHelpAndFormatsCleanly) {
    const std::string groff = zt::find_program("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed";
    // -ww: every warning; a macro or escape mistake shows up here.
    zt::ProcessResult checked =
        zt::run_process(groff, {"-man", "-Tascii", "-ww", "-z", ZEBFIX_MANUAL});
    EXPECT_EQ(checked.exit_code, 0);
    EXPECT_EQ(checked.err, "");

    // As a reader sees it: plain text, no bold or underline overstrikes.
    zt::ProcessResult page =
        zt::run_process(groff, {"-man", "-Tascii", "-P-cbou", "-rLL=200n", ZEBFIX_MANUAL});
    ASSERT_EQ(page.exit_code, 0) << page.err;
    zt::ProcessResult help = zt::run_process(ZEBFIX_EXE, {"--help"});
    const std::vector<std::string> heads = help_option_heads(help.out);
    ASSERT_GE(heads.size(), 10u) << help.out;
    for (const std::string& head : heads) EXPECT_TRUE(has_entry(page.out, head)) << head;
    EXPECT_THAT(page.out, Not(HasSubstr("--crash-after-bytes")));
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEY SCRIPTS",
                                "EXIT STATUS", "FILES", "EXAMPLES"})
        EXPECT_THAT(page.out, HasSubstr("\n" + std::string(section) + "\n"));
    EXPECT_THAT(page.out, HasSubstr("zebfix " PROJECT_VERSION));
    EXPECT_THAT(page.out, HasSubstr("C:\\_DAT\\APPMGR.DAT"));
}

// The option tables of the options reference, written by hand, against the
// option table: a row for every option, the user's in the main table and the
// ones for tests in their own section, each headed as --help heads it.
TEST(Readme, OptionTablesListEveryOptionOfTheTable) {
    std::ifstream in(ZEBFIX_SOURCE_DIR "/docs/options.md");
    ASSERT_TRUE(in) << "no docs/options.md";
    std::vector<std::string> user_rows, test_rows;
    bool in_test_section = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) in_test_section = line == "## Options for tests";
        if (line.starts_with("| `-")) (in_test_section ? test_rows : user_rows).push_back(line);
    }
    const auto has_row = [](const std::vector<std::string>& rows, const std::string& head) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& row) { return row.starts_with(head); });
    };
    for (const zh::OptionSpec& option : zh::option_table()) {
        if (!option.offered_in(zh::OptionSet::zebfix)) continue;
        // "| `--model 95\|100\|none`": a '|' in a cell is escaped.
        std::string head = "| `" + std::string(option.name);
        if (option.takes_value())
            head += " " + std::regex_replace(zh::value_synopsis(option), std::regex("\\|"), "\\|");
        head += "`";
        const bool for_tests = option.audience == zh::Audience::test;
        EXPECT_TRUE(has_row(for_tests ? test_rows : user_rows, head)) << head;
        EXPECT_FALSE(has_row(for_tests ? user_rows : test_rows, head)) << head;
    }
    EXPECT_TRUE(has_row(user_rows, "| `--version` | the version, `zebfix " PROJECT_VERSION "`"));

    // The main table lists the options as --help does.
    std::vector<std::string> help_order;
    for (const std::string& head : help_option_heads(zt::run_process(ZEBFIX_EXE, {"--help"}).out))
        help_order.push_back(head.substr(0, head.find(' ')));
    std::vector<std::string> table_order;
    for (const std::string& row : user_rows)
        table_order.push_back(row.substr(3, row.find_first_of(" `", 3) - 3));
    EXPECT_EQ(table_order, help_order);
}

// Completes each command line in bash through the installed function, the
// way bash does on Tab: the candidates, sorted, one line per command line.
std::vector<std::string> complete_in_bash(const std::vector<std::vector<std::string>>& lines,
                                          const fs::path& dir) {
    std::string script =
        "source \"$1\" || exit 3\n"
        "registered=$(complete -p zebfix) || exit 4\n"
        "fn=${registered#*-F }; fn=${fn%% *}\n"
        "candidates() {\n"
        "  COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
        "  COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()\n"
        "  \"$fn\" zebfix \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\" "
        "2>/dev/null\n"
        "  printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '\n"
        "}\n";
    for (const auto& words : lines) {
        script += "candidates";
        for (const std::string& word : words) script += " '" + word + "'";
        script += "\n";
    }
    zt::ProcessOptions options;
    options.cwd = dir.string();
    options.env["LC_ALL"] = "C";
    zt::ProcessResult r = zt::run_process(
        zt::find_program("bash"),
        {"--norc", "--noprofile", "-c", script, "bash", ZEBFIX_COMPLETION}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return lines_of(r.out);
}

std::string sorted_words(std::vector<std::string> words) {
    std::sort(words.begin(), words.end());
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// The user options whose names start with the prefix, sorted.
std::string user_options_starting(const std::string& prefix) {
    std::vector<std::string> names;
    for (const zh::OptionSpec& option : zh::option_table()) {
        if (option.offered_in(zh::OptionSet::zebfix) && option.audience == zh::Audience::user &&
            std::string_view(option.name).starts_with(prefix))
            names.push_back(option.name);
    }
    return sorted_words(names);
}

TEST(EndToEndCompletion, CompletesOptionsValuesAndPathsInBash) {
    if (zt::find_program("bash").empty()) GTEST_SKIP() << "bash is not installed";
    ScratchDrive scratch;
    fs::create_directory(scratch.root() / "palm");
    std::ofstream(scratch.root() / "palm.keys") << "Enter";

    struct Case {
        std::vector<std::string> words;
        std::string candidates;
    };
    std::vector<Case> cases = {
        {{"zebfix", "--dr"}, user_options_starting("--dr")},
        {{"zebfix", "--list", "--d"}, user_options_starting("--d")},
        {{"zebfix", "--cr"}, ""},                  // options for tests are not offered
        {{"zebfix", "--model", "=", "1"}, "100"},  // --model=1
        {{"zebfix", "--drive-c", "pa"}, "palm"},   // directories only
        {{"zebfix", "--screenshots", "pa"}, "palm"},
        {{"zebfix", "--keys-file", "pa"}, "palm palm.keys"},
        {{"zebfix", "--trace", "pa"}, "palm palm.keys"},
        {{"zebfix", "--keys", ""}, ""},  // a script of the user's own
        {{"zebfix", "--", "--d"}, ""},   // "--" ends the options,
        {{"zebfix", "--trace", "--", "--d"}, user_options_starting("--d")},  // but not as a value
        {{"zebfix", "--trace", "=", "--", "--d"}, user_options_starting("--d")},
    };
    // Every user option completes from its name, and every choice option
    // offers exactly its choices, also after '='.
    for (const zh::OptionSpec& option : zh::option_table()) {
        if (!option.offered_in(zh::OptionSet::zebfix) || option.audience != zh::Audience::user)
            continue;
        if (option.choices.empty()) {
            if (!option.takes_value()) cases.push_back({{"zebfix", option.name}, option.name});
            continue;
        }
        const std::string choices =
            sorted_words(std::vector<std::string>(option.choices.begin(), option.choices.end()));
        cases.push_back({{"zebfix", option.name, ""}, choices});
        cases.push_back({{"zebfix", option.name, "="}, choices});
    }

    std::vector<std::vector<std::string>> lines;
    for (const Case& c : cases) lines.push_back(c.words);
    const std::vector<std::string> got = complete_in_bash(lines, scratch.root());
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(cases[i].words));
        EXPECT_EQ(got[i], cases[i].candidates);
    }
}

TEST(EndToEndInstall, InstallsTheExecutableItsManualAndItsCompletion) {
    ScratchDrive prefix;
    zt::ProcessResult r =
        zt::run_process(zt::find_program("cmake"),
                        {"--install", ZEBFIX_BUILD_DIR, "--prefix", prefix.root().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> installed;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix.root())) {
        if (entry.is_regular_file())
            installed.push_back(fs::relative(entry.path(), prefix.root()).string());
    }
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed,
              (std::vector<std::string>{"bin/zebfix", "share/bash-completion/completions/zebfix",
                                        "share/man/man1/zebfix.1"}));
    zt::ProcessResult version =
        zt::run_process((prefix.root() / "bin" / "zebfix").string(), {"--version"});
    EXPECT_EQ(version.out, "zebfix " PROJECT_VERSION "\n");
    // Stripped: the section names hold no symbol table's.
    const std::string binary = zt::e2e::read_file_text(prefix.root() / "bin" / "zebfix");
    EXPECT_EQ(binary.find(std::string(".symtab\0", 8)), std::string::npos);
    EXPECT_NE(binary.find(std::string(".text\0", 6)), std::string::npos);
}

}  // namespace
