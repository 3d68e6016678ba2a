/*
 * Turns the option table into the text of a bash completion script. One walk over the table
 * gathers three strings: case arms that complete a value, the names of options that take one, and
 * the names to offer. In the shell function the second steers the scan of earlier words, the first
 * answers for the word before the cursor, and the third is offered when neither has returned.
 */
#include <string_view>

#include "host/command_line/options.h"
#include "tools/manual.h"

namespace zh {

namespace {

// The case arm that completes an option's value, empty for a switch.
std::string value_arm(const OptionSpec& option) {
    std::string patterns = option.name;
    if (option.alias) patterns += std::string("|") + option.alias;
    switch (option.completion) {
        case ValueCompletion::choices: {
            std::string words;
            for (std::string_view choice : option.choices) {
                if (!words.empty()) words += ' ';
                words += choice;
            }
            // compgen splits the list at blanks and the list sits in single quotes, so a choice
            // may hold neither. The return keeps option names from being offered where a value is
            // due.
            return "        " + patterns + ")\n" +
                   "            mapfile -t COMPREPLY < <(compgen -W '" + words +
                   "' -- \"$cur\")\n            return 0 ;;\n";
        }
        case ValueCompletion::directory:
        case ValueCompletion::file: {
            const char* kind = option.completion == ValueCompletion::directory ? "-d" : "-f";
            return "        " + patterns + ")\n" +
                   "            compopt -o filenames 2>/dev/null\n" +
                   "            mapfile -t COMPREPLY < <(compgen " + kind +
                   " -- \"$cur\")\n            return 0 ;;\n";
        }
        case ValueCompletion::none:
            // A value of the user's own (a key script, a number): nothing
            // to offer, and certainly not the options.
            if (!option.takes_value()) return {};
            return "        " + patterns + ")\n            return 0 ;;\n";
    }
    return {};
}

}  // namespace

std::string bash_completion() {
    std::string arms;
    std::string names;
    std::string with_values;  // "--drive-c|--file|...": the options that take a value
    for (const OptionSpec& option : option_table()) {
        if (!option.offered_in(OptionSet::zebfix)) continue;
        arms += value_arm(option);
        // Collected before the audience test below, so an option that is not offered still has its
        // value skipped by the script's scan and completed by its arm.
        if (option.takes_value()) {
            if (!with_values.empty()) with_values += '|';
            with_values += option.name;
            if (option.alias) with_values += std::string("|") + option.alias;
        }
        if (option.audience != Audience::user) continue;
        if (!names.empty()) names += ' ';
        names += option.name;
    }
    // In the scan an option with a value moves i past both: for --model = 1 it steps over the '='
    // and then the 1. The pattern made from with_values needs at least one name, since an empty
    // case pattern is a syntax error in bash.
    return "# bash completion for zebfix, written from its option table.\n"
           "_zebfix() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
           "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    # bash splits --model=1 at the '=' into --model, = and 1.\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\n"
           "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
           "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "    fi\n"
           "    COMPREPLY=()\n"
           "    # After \"--\" no option is taken, so none is offered; a \"--\" that\n"
           "    # is an option's value (--trace --) ends nothing.\n"
           "    local i=1\n"
           "    while ((i < COMP_CWORD)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "            --) return 0 ;;\n"
           "            " +
           with_values +
           ")\n"
           "                [[ ${COMP_WORDS[i + 1]} == = ]] && i=$((i + 1))\n"
           "                i=$((i + 1)) ;;\n"
           "        esac\n"
           "        i=$((i + 1))\n"
           "    done\n"
           "    case $prev in\n" +
           arms +
           "    esac\n"
           "    mapfile -t COMPREPLY < <(compgen -W '" +
           names +
           "' -- \"$cur\")\n"
           "}\n"
           "complete -F _zebfix zebfix\n";
}

}  // namespace zh
