#include "host/command_line/options.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "host/command_line/program_name.h"
#include "host/command_line/text_wrap.h"
#include "host/printable.h"

namespace zh {

namespace {

// Splits "--name=value" into name and value; a plain "--name" has no value.
struct Argument {
    std::string_view name;
    std::optional<std::string_view> inline_value;
};

Argument split_argument(std::string_view arg) {
    size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string_view::npos) {
        return {arg.substr(0, equals), arg.substr(equals + 1)};
    }
    return {arg, std::nullopt};
}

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
    if (!arg.empty() && arg.find_first_not_of(PLAIN) == std::string::npos) return arg;
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// An argument that is not an option; one naming a directory was most
// likely meant as drive C:, one naming a file as the data file.
std::string stray_argument(const std::string& arg) {
    std::string error = "unexpected argument '" + arg + "'";
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(arg, ec);
    if (std::filesystem::is_directory(status))
        error += "; did you mean --drive-c " + shell_word(arg) + "?";
    else if (std::filesystem::exists(status))
        error += "; did you mean --file " + shell_word(arg) + "?";
    return error;
}

// An option name as compared for a near miss: no dashes or underscores, in
// lower case ("--dryrun" and "--Dry_Run" are "dryrun").
std::string folded(std::string_view name) {
    std::string out;
    for (char ch : name) {
        if (ch == '-' || ch == '_') continue;
        out += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    return out;
}

// Edits (insert, delete, replace, swap two neighbours) from a to b.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The user option an unknown name most likely meant: the one it spells
// with other dashes or case, else the shortest it begins, else the one
// within two slips of it; nothing when no single one stands out.
const OptionSpec* near_miss(std::string_view name, OptionSet set) {
    const std::string given = folded(name);
    if (given.size() < 2) return nullptr;
    std::vector<const OptionSpec*> starts, close;
    size_t closest = 3;
    for (const OptionSpec& option : option_table()) {
        if (!option.offered_in(set) || option.audience != Audience::user) continue;
        const std::string known = folded(option.name);
        if (known == given) return &option;
        if (known.starts_with(given)) starts.push_back(&option);
        const size_t distance = edit_distance(given, known);
        if (distance < closest) {
            closest = distance;
            close.clear();
        }
        if (distance == closest) close.push_back(&option);
    }
    // Of the names it begins, the nearest ("--key" is --keys, not --keys-file).
    if (!starts.empty()) {
        std::sort(starts.begin(), starts.end(), [&](const OptionSpec* a, const OptionSpec* b) {
            return folded(a->name).size() < folded(b->name).size();
        });
        const bool tie =
            starts.size() > 1 && folded(starts[0]->name).size() == folded(starts[1]->name).size();
        return tie ? nullptr : starts.front();
    }
    if (close.size() == 1 && closest * 3 <= given.size()) return close.front();
    return nullptr;
}

std::string unknown_option(const std::string& name, OptionSet set) {
    std::string error = "unknown option '" + name + "'";
    if (const OptionSpec* meant = near_miss(name, set))
        error += "; did you mean " + std::string(meant->name) + "?";
    return error;
}

// Whether the option of that name was given.
bool was_given(const std::vector<const OptionSpec*>& given, std::string_view name) {
    return std::any_of(given.begin(), given.end(),
                       [name](const OptionSpec* option) { return name == option->name; });
}

// The handler's error for a bad value, with the option's name put in.
std::string value_error(const OptionSpec& option, const std::string& error) {
    if (option.bad_value)
        return "bad " + std::string(option.bad_value) + " in " + option.name + ": " + error;
    return std::string(option.name) + " " + error;
}

// Applies one option: its flag, its run kind or its handler.
bool apply(const OptionSpec& option, const std::string& value, HostOptions& options,
           std::string& error) {
    if (option.flag) {
        options.*option.flag = true;
    } else if (option.mode) {
        options.kind = *option.mode;
    } else if (std::string complaint; !option.handle(value, options, complaint)) {
        error = value_error(option, complaint);
        return false;
    }
    return true;
}

}  // namespace

ParsedOptions parse_options(std::span<const std::string> args, OptionSet set) {
    ParsedOptions result;
    HostOptions& options = result.options;
    std::string& error = result.error;

    bool options_ended = false;  // after "--" every argument is an operand
    std::vector<const OptionSpec*> given;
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
            error = unknown_option(name, set);
            return result;
        }
        if (!option->repeatable && std::find(given.begin(), given.end(), option) != given.end()) {
            error = "option " + std::string(option->name) + " is given more than once";
            return result;
        }
        given.push_back(option);
        // Every option except the switches takes one value, inline or next.
        std::string value;
        if (option->takes_value()) {
            if (arg.inline_value) {
                value = std::string(*arg.inline_value);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                error = "option " + name + " needs a value";
                return result;
            }
        } else if (arg.inline_value) {
            error = "option " + name + " takes no value";
            return result;
        }
        if (!apply(*option, value, options, error)) return result;
    }

    for (const OptionConflict& conflict : option_conflicts()) {
        if (was_given(given, conflict.first) && was_given(given, conflict.second)) {
            error = conflict.error;
            break;
        }
    }
    return result;
}

std::string usage_message(std::string_view program, std::string_view error) {
    // The error quotes the arguments as given, control bytes included.
    std::string text = message_line(program, error);
    text += "Try '" + std::string(program) + " --help' for the options.\n";
    return text;
}

std::string_view project_version() { return ZEBFIX_VERSION; }

std::string version_text(std::string_view program) {
    return std::string(program) + " " + std::string(project_version()) + "\n";
}

std::optional<int> read_command_line(int argc, char** argv, std::string_view program, OptionSet set,
                                     HostOptions& options) {
    set_program_name(program);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ParsedOptions parsed = parse_options(args, set);
    if (!parsed.error.empty()) {
        std::fputs(usage_message(program, parsed.error).c_str(), stderr);
        return zm::EXIT_USAGE;
    }
    options = std::move(parsed.options);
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
        text +=
            "Runs ZEBFIX on a simulated HP 95LX/100LX: it asks about every application\n"
            "that C:\\_DAT\\APPMGR.DAT marks uncloseable and clears the mark where you agree.\n";
    } else {
        text += "Runs this example program on a simulated HP 95LX/100LX.\n";
    }

    const char* group = nullptr;
    for (const OptionSpec& option : option_table()) {
        if (!option.offered_in(set) || option.audience != Audience::user) continue;
        if (!group || std::string_view(group) != option.group) {
            group = option.group;
            text += "\n" + std::string(group) + ":\n";
        }
        std::string head = "  " + std::string(option.alias ? option.alias : "") +
                           (option.alias ? ", " : "") + option.name;
        if (option.takes_value()) head += " " + value_synopsis(option);
        text += hanging_paragraphs(head, option.help, HELP_COLUMN, WIDTH);
    }

    text += "\nExit codes:\n";
    for (const ExitCodeNote& note : exit_code_notes(set)) {
        text += hanging_paragraphs("  " + std::to_string(note.code), note.meaning, 7, WIDTH);
    }
    return text;
}

}  // namespace zh
