// The option table: every option of zebfix and the example programs, with
// its help text and its handler. A new option is one entry here and, where
// it sets something new, one field in HostOptions.
#include <algorithm>
#include <array>
#include <charconv>

#include "host/command_line/key_file.h"
#include "host/command_line/options.h"
#include "system/keyscript.h"

namespace zh {

namespace {

template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

template <typename T, size_t N>
constexpr std::array<std::string_view, N> names_of(const Choice<T> (&choices)[N]) {
    std::array<std::string_view, N> names{};
    for (size_t i = 0; i < N; ++i) names[i] = choices[i].name;
    return names;
}

// Sets out to the value named v; otherwise an error that lists the names,
// as in "--model must be 95, 100 or none, not '97'".
template <typename T, size_t N>
bool choose(const std::string& option, const std::string& v, const Choice<T> (&choices)[N], T& out,
            std::string& error) {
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
    {"braille",  DisplayChoice::braille},
    {"terminal", DisplayChoice::braille},  // another word for braille
    {"text",     DisplayChoice::text},
    {"none",     DisplayChoice::none},
};
// clang-format on
constexpr auto MODEL_NAMES = names_of(MODELS);
constexpr auto GRAPHICS_NAMES = names_of(GRAPHICS);
constexpr auto DISPLAY_NAMES = names_of(DISPLAYS);

// The key name meant by a name other programs use for it ("Return",
// "PageUp", "Shift-Tab"); empty when there is none.
std::string meant_key_name(std::string_view name) {
    // clang-format off
    static constexpr std::pair<std::string_view, std::string_view> OTHER_NAMES[] = {
        {"return", "Enter"}, {"ret", "Enter"}, {"cr", "Enter"}, {"escape", "Esc"},
        {"bs", "Backspace"}, {"btab", "Shift+Tab"}, {"backtab", "Shift+Tab"},
        {"pageup", "PgUp"}, {"pagedown", "PgDn"}, {"pgdown", "PgDn"}, {"del", "Delete"},
        {"ins", "Insert"}, {"spacebar", "Space"}, {"blank", "Space"},
    };
    // clang-format on
    std::string lower;
    for (char ch : name) lower += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    for (const auto& [other, key] : OTHER_NAMES)
        if (lower == other) return std::string(key);
    // Shift-Tab, Alt-X: a dash where the script takes a plus.
    std::string plus(name);
    std::replace(plus.begin(), plus.end(), '-', '+');
    if (plus != name && zm::key_word_for_name(plus) != 0) return plus;
    return {};
}

// A script's error for an unknown key name, with the name meant when it is
// one of another program's ("unknown key 'Return' ...; did you mean Enter?").
std::string with_key_hint(const std::string& error) {
    constexpr std::string_view UNKNOWN = "unknown key '";
    const size_t end = error.find("' (token");
    if (!error.starts_with(UNKNOWN) || end == std::string::npos) return error;
    const std::string meant =
        meant_key_name(std::string_view(error).substr(UNKNOWN.size(), end - UNKNOWN.size()));
    return meant.empty() ? error : error + "; did you mean " + meant + "?";
}

bool add_script(HostOptions& options, std::string_view script, std::string_view where,
                std::string& error) {
    zm::KeyScriptResult parsed = zm::parse_key_script(script);
    if (!parsed.error.empty()) {
        error = "bad key script in " + std::string(where) + ": " + with_key_hint(parsed.error);
        return false;
    }
    options.keys.insert(options.keys.end(), parsed.keys.begin(), parsed.keys.end());
    return true;
}

// A whole decimal number, nothing before or after it.
template <typename T>
bool parse_number(const std::string& v, T& out) {
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && end == v.data() + v.size();
}

bool set_drive_c(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "--drive-c needs a directory";
        return false;
    }
    o.drive_c = v;
    o.drive_c_given = true;
    return true;
}

bool set_file(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "--file needs the path of a data file";
        return false;
    }
    o.file = v;
    return true;
}

// An empty value, as from an unset shell variable, names no file at all.
bool set_trace(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "--trace needs the path of a file";
        return false;
    }
    o.trace_file = v;
    return true;
}

bool set_screenshots(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "--screenshots needs a directory";
        return false;
    }
    o.screenshots_dir = v;
    return true;
}

bool set_keys_file(const std::string& v, HostOptions& o, std::string& error) {
    std::string script;
    if (!read_key_file(v, script, error)) return false;
    return add_script(o, script, "'" + v + "'", error);
}

bool set_scale(const std::string& v, HostOptions& o, std::string& error) {
    int scale = 0;
    if (!parse_number(v, scale) || scale < 1 || scale > MAX_SCALE) {
        error = "--scale must be a whole number from 1 to " + std::to_string(MAX_SCALE) +
                ", not '" + v + "'";
        return false;
    }
    o.scale = scale;
    return true;
}

bool set_crash_after_bytes(const std::string& v, HostOptions& o, std::string& error) {
    size_t bytes = 0;
    if (!parse_number(v, bytes)) {
        error = "--crash-after-bytes needs a number of bytes, not '" + v + "'";
        return false;
    }
    o.crash_after_bytes = bytes;
    return true;
}

bool set_misplace_write(const std::string& v, HostOptions& o, std::string& error) {
    size_t n = 0;
    if (!parse_number(v, n) || n == 0) {
        error = "--misplace-write needs the number of a write, from 1, not '" + v + "'";
        return false;
    }
    o.misplace_write = n;
    return true;
}

bool set_fail_sync(const std::string& v, HostOptions& o, std::string& error) {
    size_t n = 0;
    if (!parse_number(v, n) || n == 0) {
        error = "--fail-sync needs the number of a sync, from 1, not '" + v + "'";
        return false;
    }
    o.fail_sync = n;
    return true;
}

// The groups, in the order --help lists them: what an owner needs first
// (the data file, what the run does, the display), then the handheld's
// settings, the key script and the run's records, and the tests' own.
constexpr const char* DATA_FILE = "The data file";
constexpr const char* RUN = "The run";
constexpr const char* DISPLAY = "Display";
constexpr const char* ABOUT = "Information";
constexpr const char* HANDHELD = "The handheld";
constexpr const char* KEYS = "Keys";
constexpr const char* RECORDS = "Trace and screenshots";
constexpr const char* TESTS = "For tests";

using enum Audience;
using enum ValueCompletion;

// clang-format off
const OptionSpec OPTIONS[] = {
    {"--drive-c", nullptr, "DIR", {}, directory, false, user, DATA_FILE,
     "host directory used as drive C: (default: the current one)",
     set_drive_c},
    {"--file", nullptr, "PATH", {}, file, true, user, DATA_FILE,
     "patch a lone copy of the data file: PATH is C:\\_DAT\\APPMGR.DAT on an otherwise "
     "empty drive C: and the program's writes reach it; the backup goes beside the file "
     "its links lead to (not with --drive-c)",
     set_file},
    {"--dry-run", nullptr, nullptr, {}, none, true, user, RUN,
     "run on a private temporary copy of the data file and print what would change; the "
     "real file keeps its bytes and modification time, and no backup is made",
     [](const std::string&, HostOptions& o, std::string&) {
         o.dry_run = true;
         return true;
     }},
    {"--yes", nullptr, nullptr, {}, none, true, user, RUN,
     "answer every key wait the script leaves with Enter, which takes each box's first "
     "button (Proceed, Yes, OK): with no other keys every uncloseable record is made "
     "closeable; the boxes are still shown on the display",
     [](const std::string&, HostOptions& o, std::string&) {
         o.yes = true;
         return true;
     }},
    {"--list", nullptr, nullptr, {}, none, true, user, RUN,
     "print the records of APPMGR.DAT on drive C: (or of the file given with --file) and "
     "stop; a file that does not look like an application manager file is said so after "
     "its records (exit 70, 0 with --force)",
     [](const std::string&, HostOptions& o, std::string&) {
         o.list = true;
         return true;
     }},
    {"--force", nullptr, nullptr, {}, none, true, user, RUN,
     "run the program on a data file that does not look like an application manager file "
     "(shorter than its 4-byte header, or than the records it counts), as the palmtop "
     "would; without it such a file is refused before anything runs or is written (exit 70)",
     [](const std::string&, HostOptions& o, std::string&) {
         o.force = true;
         return true;
     }},
    {"--no-backup", nullptr, nullptr, {}, none, true, user, RUN,
     "make no backup first (by default the data file is copied beside itself as "
     "APPMGR.BAK, or the first free of APPMGR.B01 ... APPMGR.B99 when that holds other "
     "bytes; none when one already holds the same bytes)",
     [](const std::string&, HostOptions& o, std::string&) {
         o.no_backup = true;
         return true;
     }},
    {"--quiet", nullptr, nullptr, {}, none, true, user, RUN,
     "print only errors: no summary of the records after the run, and no line that the "
     "file was not changed",
     [](const std::string&, HostOptions& o, std::string&) {
         o.quiet = true;
         return true;
     }},
    {"--demo", nullptr, nullptr, {}, none, true, user, RUN,
     "run on a sample APPMGR.DAT alone on drive C:, in a temporary file that exists "
     "under no name, then print each record before and now",
     [](const std::string&, HostOptions& o, std::string&) {
         o.demo = true;
         return true;
     }},
    {"--display", nullptr, nullptr, DISPLAY_NAMES, choices, false, user, DISPLAY,
     "window: an SDL window; braille (or terminal): braille cells in this terminal (320 x 51 cells for "
     "the whole screen and its key line); text: the screen as 80 x 25 characters, from 80 "
     "x 24 cells the rows that hold the boxes, with the key line; none: keys from the "
     "script only; auto (default): "
     "window when a display server answers, else on a terminal braille when it has 320 x "
     "51 cells and text otherwise, else none",
     [](const std::string& v, HostOptions& o, std::string& e) {
         return choose("--display", v, DISPLAYS, o.display, e);
     }},
    {"--scale", nullptr, "N", {}, none, false, user, DISPLAY,
     "window pixels per screen pixel, 1 to 16 (default: the largest up to 4 that fits the "
     "desktop)",
     set_scale},
    {"--help", "-h", nullptr, {}, none, false, user, ABOUT,
     "print a summary of the options and stop",
     [](const std::string&, HostOptions& o, std::string&) {
         o.help = true;
         return true;
     }},
    {"--version", nullptr, nullptr, {}, none, false, user, ABOUT,
     "print the version and stop",
     [](const std::string&, HostOptions& o, std::string&) {
         o.version = true;
         return true;
     }},
    {"--model", nullptr, nullptr, MODEL_NAMES, choices, false, user, HANDHELD,
     "what the BIOS identification answers (default 100)",
     [](const std::string& v, HostOptions& o, std::string& e) {
         return choose("--model", v, MODELS, o.model, e);
     }},
    {"--graphics", nullptr, nullptr, GRAPHICS_NAMES, choices, false, user, HANDHELD,
     "the graphics service: resident, missing, or missing until the program named by "
     "CGAGRAPH has run (default present)",
     [](const std::string& v, HostOptions& o, std::string& e) {
         return choose("--graphics", v, GRAPHICS, o.graphics, e);
     }},
    {"--keys", nullptr, "SCRIPT", {}, none, false, user, KEYS,
     "keys typed before any from the display, for example\n"
     "--keys 'Enter Tab Space \"text\" Alt+N F10 0x1C0D'",
     [](const std::string& v, HostOptions& o, std::string& e) {
         return add_script(o, v, "--keys", e);
     }},
    {"--keys-file", nullptr, "FILE", {}, file, false, user, KEYS,
     "the same, read from a file; scripts are used in command-line order\n"
     "Key names: Enter Esc Tab Shift+Tab Backspace Space F1..F10 Home End Up Down Left "
     "Right Insert Delete PgUp PgDn Alt+A..Alt+Z",
     set_keys_file},
    {"--trace", nullptr, "FILE", {}, file, false, user, RECORDS,
     "write one line per interrupt request to FILE",
     set_trace},
    {"--screenshots", nullptr, "DIR", {}, directory, false, user, RECORDS,
     "write DIR/0001.png, 0002.png, ... each time the program waits for a key, and one "
     "when it ends, each with its text rendering (0001.txt, ...); DIR is made when "
     "missing, but not its parents",
     set_screenshots},
    {"--crash-after-bytes", nullptr, "N", {}, none, false, test, TESTS,
     "the machine kills itself (SIGKILL) once N bytes have been written to the "
     "program's files",
     set_crash_after_bytes},
    {"--misplace-write", nullptr, "N", {}, none, false, test, TESTS,
     "write number N to the program's files lands at the file's end instead of its place",
     set_misplace_write},
    {"--fail-sync", nullptr, "N", {}, none, false, test, TESTS,
     "sync number N (from 1) of a write to the program's files fails, as on a disk that "
     "could not take the bytes",
     set_fail_sync},
};

const ExitCodeNote EXIT_CODES[] = {
    {0,   "the patch run completed",                                    OptionSet::zebfix},
    {0,   "the program ended normally; others as the program sets them", OptionSet::machine_only},
    {1,   "the graphics service could not be started, or out of memory", OptionSet::zebfix},
    {2,   "the welcome box was answered with Abort",                    OptionSet::zebfix},
    {3,   "C:\\_DAT\\APPMGR.DAT could not be opened for update",         OptionSet::zebfix},
    {4,   "a record could not be read",                                 OptionSet::zebfix},
    {5,   "a record could not be written or synced, or did not read back as written", OptionSet::zebfix},
    {255, "the program's key queue overflowed",                         OptionSet::zebfix},
    {64,  "bad option or key script",                                   std::nullopt},
    {65,  "the program waited for a key after the key script ran out, with no display",
          std::nullopt},
    {66,  "the window was closed or the terminal display was interrupted", std::nullopt},
    {70,  "the machine could not be set up (drive C:, trace file, screenshot directory, "
          "display, a resource limit), the data file does not look like an application manager "
          "file (see --force), or no backup could be made or read back (also for a file "
          "another zebfix run or program holds a lock on); with --list: APPMGR.DAT missing, "
          "unreadable or not like an application manager file",
          OptionSet::zebfix},
    {75,  "the data file's path names another file after the run than the one patched (it was "
          "replaced during the run): the file there now was not patched",
          OptionSet::zebfix},
    {70,  "the machine could not be set up (drive C:, trace file, screenshot directory, "
          "display)",
          OptionSet::machine_only},
};
// clang-format on

}  // namespace

std::span<const OptionSpec> option_table() { return OPTIONS; }

std::vector<ExitCodeNote> exit_code_notes(OptionSet set) {
    std::vector<ExitCodeNote> notes;
    for (const ExitCodeNote& note : EXIT_CODES) {
        if (!note.only || *note.only == set) notes.push_back(note);
    }
    return notes;
}

std::string value_synopsis(const OptionSpec& option) {
    if (option.value_name) return option.value_name;
    std::string text;
    for (std::string_view choice : option.choices) {
        if (!text.empty()) text += '|';
        text += choice;
    }
    return text;
}

}  // namespace zh
