/*
 * Turns the command line into HostOptions and writes the help, version and usage texts.
 * read_command_line drives it: parse_options matches each argument against option_table and lets
 * the matching entry's handler store the value, then refuses combinations that contradict each
 * other. Parsing and help_text work from the same table, filtered by the same OptionSet. A
 * non-empty error string is the one sign of a bad command line.
 */
#include "host/options.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "host/printable.h"
#include "host/program_name.h"
#include "host/text_wrap.h"

namespace zh {

namespace {

// Splits "--name=value" into name and value; a plain "--name" has no value.
struct Argument {
    // Both views point into the argument they were split from, so they must not outlive it.
    std::string_view name;
    std::optional<std::string_view> inline_value;
};

// Only the first '=' splits, so "--name=a=b" gives the value "a=b", and "--name=" gives an empty
// value, which is not the same as none. An argument with a single dash is never split.
Argument split_argument(std::string_view arg) {
    size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string_view::npos) {
        return {arg.substr(0, equals), arg.substr(equals + 1)};
    }
    return {arg, std::nullopt};
}

// An option outside the set is not found, so it is reported as unknown. A name and its alias lead
// to the same table entry, which lets parse_options spot a repeat by comparing pointers.
const OptionSpec* find_option(std::string_view name, OptionSet set) {
    for (const OptionSpec& option : option_table()) {
        if (!option.offered_in(set)) continue;
        if (name == option.name || (option.alias && name == option.alias)) return &option;
    }
    return nullptr;
}

// The argument as a shell would need it typed: quoted when it holds
// anything but plain path characters.
std::string shell_word(const std::string& arg) {
    constexpr std::string_view PLAIN =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%";
    // An empty argument must be quoted as well, or it would vanish from the typed command.
    if (!arg.empty() && arg.find_first_not_of(PLAIN) == std::string::npos) return arg;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// An argument that is not an option; one naming a directory was most
// likely meant as drive C:.
std::string stray_argument(const std::string& arg) {
    std::string error = "unexpected argument '" + arg + "'";
    // With an error code the test gives false for a path that cannot be examined, instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec))
        error += "; did you mean --drive-c " + shell_word(arg) + "?";
    return error;
}

// Key scripts join in command-line order. Any other option given twice is
// refused: which of the two was meant cannot be told from the command line.
bool may_repeat(const OptionSpec& option) {
    const std::string_view name = option.name;
    return name == "--keys" || name == "--keys-file";
}

}  // namespace

// Stops at the first error. The options then hold whatever was handled before it, so a caller has
// to look at error before using them.
ParsedOptions parse_options(std::span<const std::string> args, OptionSet set) {
    ParsedOptions result;
    HostOptions& options = result.options;
    std::string& error = result.error;

    bool options_ended = false;  // after "--" every argument is an operand
    std::vector<const OptionSpec*> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!options_ended && args[i] == "--") {
            options_ended = true;
            continue;
        }
        // No program takes operands.
        if (options_ended || !args[i].starts_with("-")) {
            error = stray_argument(args[i]);
            return result;
        }
        Argument arg = split_argument(args[i]);
        const std::string name(arg.name);
        const OptionSpec* option = find_option(name, set);
        if (!option) {
            error = "unknown option '" + name + "'";
            return result;
        }
        if (!may_repeat(*option)) {
            // Giving an option once by its name and once by its alias counts as a repeat too.
            if (std::find(seen.begin(), seen.end(), option) != seen.end()) {
                error = "option " + std::string(option->name) + " is given more than once";
                return result;
            }
            seen.push_back(option);
        }
        // Every option except the switches takes one value, inline or next.
        std::string value;
        if (option->takes_value()) {
            if (arg.inline_value) {
                value = std::string(*arg.inline_value);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: in "--drive-c --list" the
                // path is "--list". Moving i on keeps it from being parsed again as an option.
                value = args[++i];
            } else {
                error = "option " + name + " needs a value";
                return result;
            }
        } else if (arg.inline_value) {
            error = "option " + name + " takes no value";
            return result;
        }
        // The handler has to fill error when it returns false, because callers recognise failure
        // by that text alone.
        if (!option->handle(value, options, error)) return result;
    }

    // Checked after the loop so that the order of the options does not matter; the first clash in
    // this chain is the one reported. drive_c_given is needed because a path of "." could be the
    // default or the user's own.
    if (options.demo && options.list) {
        error = "--demo and --list cannot be combined";
    } else if (options.demo && options.drive_c_given) {
        error = "--demo makes its own drive C:, so --drive-c cannot be given with it";
    } else if (options.demo && (options.file || options.dry_run)) {
        error = "--demo runs on a sample file of its own, so --file and --dry-run cannot be "
                "given with it";
    } else if (options.file && options.drive_c_given) {
        error = "--file makes a drive C: that holds only that file, so --drive-c cannot be "
                "given with it";
    } else if (options.list && (options.dry_run || options.file)) {
        error = "--list reads drive C:'s file only, so --dry-run and --file cannot be given "
                "with it";
    }
    return result;
}

std::string usage_message(std::string_view program, std::string_view error) {
    // The error quotes the arguments as given, control bytes included.
    std::string text = std::string(program) + ": " + printable_text(error) + "\n";
    text += "Try '" + std::string(program) + " --help' for the options.\n";
    return text;
}

std::string_view project_version() { return ZEBFIX_VERSION; }

std::string version_text(std::string_view program) {
    return std::string(program) + " " + std::string(project_version()) + "\n";
}

// An empty result means carry on with the run; a number is the exit status to end with. The args
// range needs argc to be at least 1.
std::optional<int> read_command_line(int argc, char** argv, std::string_view program,
                                     OptionSet set, HostOptions& options) {
    set_program_name(program);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ParsedOptions parsed = parse_options(args, set);
    if (!parsed.error.empty()) {
        std::fputs(usage_message(program, parsed.error).c_str(), stderr);
        return zm::EXIT_USAGE;
    }
    // Reached only without an error, so a bad command line leaves the caller's options untouched.
    // It also means that clashing options are refused even when --help is among them.
    options = std::move(parsed.options);
    // Help wins when both help and version are asked for.
    if (options.help) {
        std::fputs(help_text(program, set).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(version_text(program).c_str(), stdout);
        return 0;
    }
    return std::nullopt;
}

std::string help_text(std::string_view program, OptionSet set) {
    // Option names from column 2, their help from column 23 (or on the next
    // line when the name is longer), everything within 80 columns.
    constexpr size_t WIDTH = 80;
    constexpr size_t HELP_COLUMN = 23;
    std::string text = "Usage: " + std::string(program) + " [OPTION]...\n";
    if (set == OptionSet::zebfix) {
        text += "Runs ZEBFIX on a simulated HP 95LX/100LX: it asks about every application\n"
                "that C:\\_DAT\\APPMGR.DAT marks uncloseable and clears the mark where you agree.\n";
    } else {
        text += "Runs this example program on a simulated HP 95LX/100LX.\n";
    }

    const char* group = nullptr;
    for (const OptionSpec& option : option_table()) {
        // Options for another audience are still accepted by parse_options; they are just not
        // listed.
        if (!option.offered_in(set) || option.audience != Audience::user) continue;
        // Compared as text, since equal group names need not share an address. A heading is
        // printed at each change of group, so the table must keep a group's options together or
        // its heading appears twice.
        if (!group || std::string_view(group) != option.group) {
            group = option.group;
            text += "\n" + std::string(group) + ":\n";
        }
        std::string head = "  " + std::string(option.name);
        if (option.takes_value()) head += " " + value_synopsis(option);
        text += hanging_paragraphs(head, option.help, HELP_COLUMN, WIDTH);
    }

    text += "\nExit codes:\n";
    for (const ExitCodeNote& note : exit_code_notes(set)) {
        // Meanings start at column 7, to the right of the two blanks and the code.
        text += hanging_paragraphs("  " + std::to_string(note.code), note.meaning, 7, WIDTH);
    }
    return text;
}

}  // namespace zh
