#include "host/options.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "machine/keyscript.h"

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

bool add_script(HostOptions& options, std::string_view script, std::string_view where,
                std::string& error) {
    zm::KeyScriptResult parsed = zm::parse_key_script(script);
    if (!parsed.error.empty()) {
        error = "bad key script in " + std::string(where) + ": " + parsed.error;
        return false;
    }
    options.keys.insert(options.keys.end(), parsed.keys.begin(), parsed.keys.end());
    return true;
}

template <typename T>
struct Choice {
    const char* name;
    T value;
};

// Sets out to the value named v; otherwise an error that lists the names,
// as in "--model must be 95, 100 or none, not '97'".
template <typename T, size_t N>
bool choose(const std::string& option, const std::string& v, const Choice<T> (&choices)[N],
            T& out, std::string& error) {
    for (const Choice<T>& choice : choices) {
        if (v == choice.name) {
            out = choice.value;
            return true;
        }
    }
    error = option + " must be ";
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) error += i + 1 < N ? ", " : " or ";
        error += choices[i].name;
    }
    error += ", not '" + v + "'";
    return false;
}

// clang-format off
constexpr Choice<zm::Model> MODELS[] = {
    {"95",       zm::Model::hp95},
    {"100",      zm::Model::hp100},
    {"none",     zm::Model::none},
};
constexpr Choice<zm::GraphicsPresence> GRAPHICS[] = {
    {"present",  zm::GraphicsPresence::present},
    {"absent",   zm::GraphicsPresence::absent},
    {"tsr",      zm::GraphicsPresence::tsr},
};
constexpr Choice<DisplayChoice> DISPLAYS[] = {
    {"auto",     DisplayChoice::automatic},
    {"window",   DisplayChoice::window},
    {"terminal", DisplayChoice::terminal},
    {"none",     DisplayChoice::none},
};
// clang-format on

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return false;
    text = content.str();
    return true;
}

}  // namespace

ParsedOptions parse_options(std::span<const std::string> args, OptionSet set) {
    ParsedOptions result;
    HostOptions& options = result.options;
    std::string& error = result.error;
    const bool full = set == OptionSet::zebfix;

    for (size_t i = 0; i < args.size(); ++i) {
        Argument arg = split_argument(args[i]);
        const std::string name(arg.name);
        // Every option except the switches takes one value, inline or next.
        auto value = [&](std::string& out) {
            if (arg.inline_value) {
                out = std::string(*arg.inline_value);
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto no_value = [&] {
            if (!arg.inline_value) return true;
            error = "option " + name + " takes no value";
            return false;
        };

        std::string v;
        if (name == "--help" || name == "-h") {
            if (!no_value()) return result;
            options.help = true;
        } else if (name == "--drive-c") {
            if (!value(v)) return result;
            if (v.empty()) {
                error = "--drive-c needs a directory";
                return result;
            }
            options.drive_c = v;
            options.drive_c_given = true;
        } else if (name == "--model") {
            if (!value(v) || !choose(name, v, MODELS, options.model, error)) return result;
        } else if (name == "--graphics") {
            if (!value(v) || !choose(name, v, GRAPHICS, options.graphics, error)) return result;
        } else if (name == "--keys") {
            if (!value(v) || !add_script(options, v, "--keys", error)) return result;
        } else if (name == "--keys-file") {
            if (!value(v)) return result;
            std::string script;
            if (!read_file(v, script)) {
                error = "cannot read the key file '" + v + "'";
                return result;
            }
            if (!add_script(options, script, "'" + v + "'", error)) return result;
        } else if (name == "--trace") {
            if (!value(v)) return result;
            options.trace_file = v;
        } else if (name == "--screenshots") {
            if (!value(v)) return result;
            options.screenshots_dir = v;
        } else if (name == "--display") {
            if (!value(v) || !choose(name, v, DISPLAYS, options.display, error)) return result;
        } else if (name == "--scale") {
            if (!value(v)) return result;
            int scale = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), scale);
            if (ec != std::errc() || end != v.data() + v.size() || scale < 1 ||
                scale > MAX_SCALE) {
                error = "--scale must be a whole number from 1 to " + std::to_string(MAX_SCALE) +
                        ", not '" + v + "'";
                return result;
            }
            options.scale = scale;
        } else if (name == "--crash-after-bytes") {
            if (!value(v)) return result;
            size_t bytes = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), bytes);
            if (ec != std::errc() || end != v.data() + v.size()) {
                error = "--crash-after-bytes needs a number of bytes, not '" + v + "'";
                return result;
            }
            options.crash_after_bytes = bytes;
        } else if (full && name == "--demo") {
            if (!no_value()) return result;
            options.demo = true;
        } else if (full && name == "--list") {
            if (!no_value()) return result;
            options.list = true;
        } else if (name.starts_with("-")) {
            error = "unknown option '" + name + "'";
            return result;
        } else {
            error = "unexpected argument '" + name + "'";
            return result;
        }
    }

    if (options.demo && options.list) {
        error = "--demo and --list cannot be combined";
    } else if (options.demo && options.drive_c_given) {
        error = "--demo makes its own drive C:, so --drive-c cannot be given with it";
    }
    return result;
}

std::string usage_message(std::string_view program, std::string_view error) {
    std::string text = std::string(program) + ": " + std::string(error) + "\n";
    text += "Try '" + std::string(program) + " --help' for the options.\n";
    return text;
}

std::string help_text(std::string_view program, OptionSet set) {
    const bool full = set == OptionSet::zebfix;
    std::string p(program);
    std::string text;
    if (full) {
        text += "Usage: " + p + " [OPTION]...\n"
                "Runs ZEBFIX on a simulated HP 95LX/100LX: it asks about every application\n"
                "that C:\\_DAT\\APPMGR.DAT marks uncloseable and clears the mark where you agree.\n";
    } else {
        text += "Usage: " + p + " [OPTION]...\n"
                "Runs this example program on a simulated HP 95LX/100LX.\n";
    }
    text +=
        "\n"
        "The handheld:\n"
        "  --drive-c DIR        host directory that is drive C: (default: the current one)\n"
        "  --model 95|100|none  what the BIOS identification answers (default 100)\n"
        "  --graphics present|absent|tsr\n"
        "                       the graphics service: resident, missing, or missing until\n"
        "                       the program named by CGAGRAPH has run (default present)\n"
        "\n"
        "Keys:\n"
        "  --keys SCRIPT        keys typed before any from the display, for example\n"
        "                       --keys 'Enter Tab Space \"text\" Alt+N F10 0x1C0D'\n"
        "  --keys-file FILE     the same, read from a file; scripts are used in\n"
        "                       command-line order\n"
        "                       Key names: Enter Esc Tab Shift+Tab Backspace Space F1..F10\n"
        "                       Home End Up Down Left Right Insert Delete PgUp PgDn\n"
        "                       Alt+A..Alt+Z\n"
        "\n"
        "Display, trace and screenshots:\n"
        "  --display auto|window|terminal|none\n"
        "                       window: an SDL window; terminal: braille cells in this\n"
        "                       terminal (320 x 50 cells for the whole screen); none: keys\n"
        "                       from the script only; auto (default): window when a display\n"
        "                       server answers, terminal when standard input and output are\n"
        "                       terminals, none otherwise\n"
        "  --scale N            window pixels per screen pixel, 1 to 16 (default 2)\n"
        "  --trace FILE         write one line per interrupt request to FILE\n"
        "  --screenshots DIR    write DIR/0001.png, 0002.png, ... each time the program\n"
        "                       waits for a key, and one when it ends\n"
        "  --crash-after-bytes N\n"
        "                       for crash tests: the machine kills itself (SIGKILL) once\n"
        "                       N bytes have been written to the program's files\n";
    if (full) {
        text +=
            "\n"
            "Other jobs:\n"
            "  --demo               run on a fresh temporary drive with a sample APPMGR.DAT,\n"
            "                       then print each record before and after\n"
            "  --list               print the records of APPMGR.DAT on drive C: and stop\n";
    }
    text +=
        "  --help               show this text\n"
        "\n"
        "Exit codes:\n";
    if (full) {
        text +=
            "  0    the patch run completed\n"
            "  1    the graphics service could not be started, or out of memory\n"
            "  2    the welcome box was answered with Abort\n"
            "  3    C:\\_DAT\\APPMGR.DAT could not be opened for update\n"
            "  4    a record could not be read\n"
            "  5    a record could not be written\n"
            "  255  the program's key queue overflowed\n";
    } else {
        text += "  0    the program ended normally; others as the program sets them\n";
    }
    text +=
        "  64   bad option or key script\n"
        "  65   the program waited for a key after the key script ran out, with no display\n"
        "  66   the window was closed or the terminal display was interrupted\n"
        "  70   the machine could not be set up (drive C:, trace file, screenshot\n"
        "       directory, display)";
    if (full) text += "; with --list: APPMGR.DAT missing, unreadable or short";
    text += "\n";
    return text;
}

}  // namespace zh
