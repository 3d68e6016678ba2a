// The option table: every option of zebfix and the example programs, with
// its help text and what it sets. A new option is one entry here and, where
// it sets something new, one field in HostOptions. A handler's error follows
// the option's name, which the parser puts in front of it.
#include <algorithm>
#include <array>
#include <charconv>

#include "gfx/exit_codes.h"
#include "host/command_line/key_file.h"
#include "host/command_line/options.h"
#include "system/keyscript.h"

namespace zh {

namespace {

// One row of a choice option's table: the word typed on the command line and the value it stands
// for. Two words may share a value, as "braille" and "terminal" do. The order of the rows is the
// order the words take in error messages and in --help.
template <typename T>
struct Choice {
    // Points at the characters without owning them; the rows below use string literals, which last
    // as long as the program.
    std::string_view name;
    T value;
};

// Builds the list of words from the same rows that choose() searches, so a word added to a table
// reaches --help, the completion and the parser together. N is taken from the table's own length.
// The array is returned by value, and a caller that hands out a span of it must keep it alive.
template <typename T, size_t N>
constexpr std::array<std::string_view, N> names_of(const Choice<T> (&choices)[N]) {
    // Value-initialised because a constexpr function before C++20 may not leave a local
    // uninitialised; each element is then overwritten by the loop.
    std::array<std::string_view, N> names{};
    for (size_t i = 0; i < N; ++i) names[i] = choices[i].name;
    return names;
}

// Sets out to the value named v; otherwise an error that lists the names,
// as in "must be 95, 100 or none, not '97'".
template <typename T, size_t N>
bool choose(const std::string& v, const Choice<T> (&choices)[N], T& out, std::string& error) {
    // The comparison is exact: case matters and a prefix does not count, so "HP100" and "10" both
    // miss the row "100". An empty value matches no row and ends in the error.
    for (const Choice<T>& choice : choices) {
        if (v == choice.name) {
            out = choice.value;
            return true;
        }
    }
    // Reached when no row matched; out has not been touched, so the option's field keeps its
    // earlier value. The text starts with "must be" because the parser puts the option's name
    // before it, giving "--model must be 95, 100 or none, not '97'".
    error = "must be ";
    for (size_t i = 0; i < N; ++i) {
        // The separator goes before each name but the first, and the last one gets " or ". With
        // three rows, i = 1 gives 2 < 3 and so a comma, while i = 2 gives 3 < 3, which is false,
        // and so " or ".
        if (i > 0) error += i + 1 < N ? ", " : " or ";
        error += choices[i].name;
    }
    // The value is quoted as given; control bytes in it are left for usage_message(), which passes
    // the whole error through message_line().
    error += ", not '" + v + "'";
    return false;
}

// clang-format off
constexpr Choice<zm::Model> MODELS[] = {
    {"95",       zm::Model::hp95},
    {"100",      zm::Model::hp100},
    {"none",     zm::Model::none},
};
// The words must agree with the help text of --graphics, which describes the three in this order.
constexpr Choice<zm::GraphicsPresence> GRAPHICS[] = {
    {"present",  zm::GraphicsPresence::present},
    {"absent",   zm::GraphicsPresence::absent},
    {"tsr",      zm::GraphicsPresence::tsr},
};
// An alias is just another row with the same value: "terminal" stores DisplayChoice::braille, and
// later code cannot tell which word was typed. Both words are listed in the synopsis and in the
// error for a bad value.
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
// These name arrays stand at namespace scope because an OptionSpec holds a span of its choices,
// not a copy. A names_of() call written straight into a table entry would leave that span pointing
// at a destroyed temporary.
constexpr auto GRAPHICS_NAMES = names_of(GRAPHICS);
constexpr auto DISPLAY_NAMES = names_of(DISPLAYS);

// A whole decimal number, nothing before or after it.
template <typename T>
bool parse_number(const std::string& v, T& out) {
    // from_chars skips no leading space and takes no plus sign, and it accepts a minus only for a
    // signed T, so "-1" is refused for the size_t options here and left to the range check for an
    // int.
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // Both tests are needed. An empty value or one too large for T sets ec; "12x" leaves ec clear
    // with out set to 12, and is caught because end stops at the x. A caller must therefore ignore
    // out when this returns false.
    return ec == std::errc() && end == v.data() + v.size();
}

// drive_c starts as ".", so the path alone cannot tell an explicit "--drive-c ." from no option at
// all; drive_c_given records the difference. Whether the directory exists is not checked here.
bool set_drive_c(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "needs a directory";
        return false;
    }
    o.drive_c = v;
    o.drive_c_given = true;
    return true;
}

// Storing the path is what marks the option as given, since the field is an optional without a
// default. The check is for emptiness alone, so a path that names nothing passes this handler.
bool set_file(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "needs the path of a data file";
        return false;
    }
    o.file = v;
    return true;
}

// An empty value, as from an unset shell variable, names no file at all.
bool set_trace(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "needs the path of a file";
        return false;
    }
    o.trace_file = v;
    return true;
}

// Nothing is created at this point; the handler just records the path, and an unset field means
// the option was not given.
bool set_screenshots(const std::string& v, HostOptions& o, std::string& error) {
    if (v.empty()) {
        error = "needs a directory";
        return false;
    }
    o.screenshots_dir = v;
    return true;
}

// The script is parsed at once, unlike a key file, so a mistake in it is reported as a command
// line error. The table entry sets bad_value, so the message reads "bad key script in --keys: ..."
// rather than following the option's name.
bool set_keys(const std::string& v, HostOptions& o, std::string& error) {
    KeySource source;
    // The keys go into a local source first, so a script that fails halfway adds nothing to the
    // options.
    if (!add_key_script(v, source.keys, error)) return false;
    // Appended, not assigned, because the option is repeatable and key_script() joins the sources
    // in command-line order. The source's file stays unset, which marks it as an already parsed
    // script.
    o.keys.push_back(std::move(source));
    return true;
}

// The file is read when the settings are made.
bool set_keys_file(const std::string& v, HostOptions& o, std::string&) {
    // No keys yet, just the path: this entry holds the file's place among the --keys scripts, so
    // "--keys A --keys-file F --keys B" keeps F between the two.
    o.keys.push_back(KeySource{{}, v});
    return true;
}

// Zero is refused although it is the field's default: there it means that the scale is picked to
// fit the desktop, which is asked for by leaving the option out.
bool set_scale(const std::string& v, HostOptions& o, std::string& error) {
    int scale = 0;
    // The parse is tested first, as scale means nothing when it fails. "16" passes, while "0",
    // "17", "2.5" and "-3" all get the same message.
    if (!parse_number(v, scale) || scale < 1 || scale > MAX_SCALE) {
        error =
            "must be a whole number from 1 to " + std::to_string(MAX_SCALE) + ", not '" + v + "'";
        return false;
    }
    o.scale = scale;
    return true;
}

// Zero is a valid count here, unlike in the two handlers that follow, which number events from 1.
bool set_crash_after_bytes(const std::string& v, HostOptions& o, std::string& error) {
    size_t bytes = 0;
    if (!parse_number(v, bytes)) {
        error = "needs a number of bytes, not '" + v + "'";
        return false;
    }
    // The field is an optional, so a limit of 0 bytes stays distinct from no limit given.
    o.crash_after_bytes = bytes;
    return true;
}

// The value is a position, not an amount: writes are numbered from 1, so 0 would name no write and
// is refused along with anything that is not a number.
bool set_misplace_write(const std::string& v, HostOptions& o, std::string& error) {
    size_t n = 0;
    if (!parse_number(v, n) || n == 0) {
        error = "needs the number of a write, from 1, not '" + v + "'";
        return false;
    }
    o.misplace_write = n;
    return true;
}

// Syncs are counted from 1 too, and the field stays unset unless the value is good, so a run
// without the option has no sync chosen to fail.
bool set_fail_sync(const std::string& v, HostOptions& o, std::string& error) {
    size_t n = 0;
    if (!parse_number(v, n) || n == 0) {
        error = "needs the number of a sync, from 1, not '" + v + "'";
        return false;
    }
    o.fail_sync = n;
    return true;
}

// The groups, in the order --help lists them: what an owner needs first
// (the data file, what the run does, the display), then the handheld's
// settings, the key script and the run's records, and the tests' own.
constexpr const char* DATA_FILE = "The data file";
// help_text() prints a heading whenever an entry's group differs from that of the entry before it.
// Entries of one group must therefore stand together in OPTIONS, or their heading appears twice.
constexpr const char* RUN = "The run";
constexpr const char* DISPLAY = "Display";
constexpr const char* ABOUT = "Information";
constexpr const char* HANDHELD = "The handheld";
constexpr const char* KEYS = "Keys";
constexpr const char* RECORDS = "Trace and screenshots";
// No such heading shows up in --help, because help_text() skips options whose audience is test;
// near_miss() does not suggest them either.
constexpr const char* TESTS = "For tests";

using enum Audience;
using enum ValueCompletion;

// Shared by two conflict rows, so the text names both options and reads correctly whichever of
// them was given.
constexpr const char* DEMO_OWN_FILE =
    "--demo runs on a sample file of its own, so --file and --dry-run cannot be given with it";

// clang-format off
const OptionSpec OPTIONS[] = {
    {.name = "--drive-c", .value_name = "DIR", .completion = directory, .group = DATA_FILE,
     .help = "host directory used as drive C: (default: the current one)",
     .handle = set_drive_c},
    {.name = "--file", .value_name = "PATH", .completion = file, .zebfix_only = true,
     .group = DATA_FILE,
     .help = "patch a lone copy of the data file: PATH is C:\\_DAT\\APPMGR.DAT on an otherwise "
             "empty drive C: and the program's writes reach it; the backup goes beside the file "
             "its links lead to (not with --drive-c)",
     .handle = set_file},
    {.name = "--dry-run", .zebfix_only = true, .group = RUN,
     .help = "run on a private temporary copy of the data file and print what would change; the "
             "real file keeps its bytes and modification time, and no backup is made",
     .mode = RunKind::dry_run},
    {.name = "--yes", .zebfix_only = true, .group = RUN,
     .help = "answer every key wait the script leaves with Enter, which takes each box's first "
             "button (Proceed, Yes, OK): with no other keys every uncloseable record is made "
             "closeable; the boxes are still shown on the display",
     .flag = &HostOptions::yes},
    {.name = "--list", .zebfix_only = true, .group = RUN,
     .help = "print the records of APPMGR.DAT on drive C: (or of the file given with --file) and "
             "stop; a file that does not look like an application manager file is said so after "
             "its records (exit 70, 0 with --force)",
     .mode = RunKind::list},
    {.name = "--force", .zebfix_only = true, .group = RUN,
     .help = "run the program on a data file that does not look like an application manager file "
             "(shorter than its 4-byte header, or than the records it counts), as the palmtop "
             "would; without it such a file is refused before anything runs or is written (exit 70)",
     .flag = &HostOptions::force},
    {.name = "--no-backup", .zebfix_only = true, .group = RUN,
     .help = "make no backup first (by default the data file is copied beside itself as "
             "APPMGR.BAK, or the first free of APPMGR.B01 ... APPMGR.B99 when that holds other "
             "bytes; none when one already holds the same bytes)",
     .flag = &HostOptions::no_backup},
    {.name = "--quiet", .zebfix_only = true, .group = RUN,
     .help = "print only errors: no summary of the records after the run, and no line that the "
             "file was not changed",
     .flag = &HostOptions::quiet},
    {.name = "--demo", .zebfix_only = true, .group = RUN,
     .help = "run on a sample APPMGR.DAT alone on drive C:, in a temporary file that exists "
             "under no name, then print each record before and now",
     .mode = RunKind::demo},
    {.name = "--display", .choices = DISPLAY_NAMES, .completion = choices, .group = DISPLAY,
     .help = "window: an SDL window; braille (or terminal): braille cells in this terminal (320 x 51 cells for "
             "the whole screen and its key line); text: the screen as 80 x 25 characters, from 80 "
             "x 24 cells the rows that hold the boxes, with the key line; none: keys from the "
             "script only; auto (default): "
             "window when a display server answers, else on a terminal braille when it has 320 x "
             "51 cells and text otherwise, else none",
     .handle = [](const std::string& v, HostOptions& o, std::string& e) {
         // A lambda without captures converts to the plain function pointer that OptionHandler is;
         // it ties choose() to one table and one field. It must stay without captures for that
         // conversion to work.
         return choose(v, DISPLAYS, o.display, e);
     }},
    {.name = "--scale", .value_name = "N", .group = DISPLAY,
     .help = "window pixels per screen pixel, 1 to 16 (default: the largest up to 4 that fits the "
             "desktop)",
     .handle = set_scale},
    {.name = "--help", .alias = "-h", .group = ABOUT,
     .help = "print a summary of the options and stop",
     .flag = &HostOptions::help},
    {.name = "--version", .group = ABOUT,
     .help = "print the version and stop",
     .flag = &HostOptions::version},
    {.name = "--model", .choices = MODEL_NAMES, .completion = choices, .group = HANDHELD,
     .help = "what the BIOS identification answers (default 100)",
     .handle = [](const std::string& v, HostOptions& o, std::string& e) {
         // The table given here and the names in .choices must come from the same rows, or --help
         // would offer words that the parser refuses.
         return choose(v, MODELS, o.model, e);
     }},
    {.name = "--graphics", .choices = GRAPHICS_NAMES, .completion = choices, .group = HANDHELD,
     .help = "the graphics service: resident, missing, or missing until the program named by "
             "CGAGRAPH has run (default present)",
     .handle = [](const std::string& v, HostOptions& o, std::string& e) {
         // The field is written just when a word matches, so without the option it keeps its
         // default, present.
         return choose(v, GRAPHICS, o.graphics, e);
     }},
    {.name = "--keys", .value_name = "SCRIPT", .group = KEYS,
     .help = "keys typed before any from the display, for example\n"
             "--keys 'Enter Tab Space \"text\" Alt+N F10 0x1C0D'",
     .handle = set_keys, .repeatable = true, .bad_value = "key script"},
    {.name = "--keys-file", .value_name = "FILE", .completion = file, .group = KEYS,
     .help = "the same, read from a file; scripts are used in command-line order\n"
             "Key names: Enter Esc Tab Shift+Tab Backspace Space F1..F10 Home End Up Down Left "
             "Right Insert Delete PgUp PgDn Alt+A..Alt+Z",
     .handle = set_keys_file, .repeatable = true},
    {.name = "--trace", .value_name = "FILE", .completion = file, .group = RECORDS,
     .help = "write one line per interrupt request to FILE",
     .handle = set_trace},
    {.name = "--screenshots", .value_name = "DIR", .completion = directory, .group = RECORDS,
     .help = "write DIR/0001.png, 0002.png, ... each time the program waits for a key, and one "
             "when it ends, each with its text rendering (0001.txt, ...); DIR is made when "
             "missing, but not its parents",
     .handle = set_screenshots},
    {.name = "--crash-after-bytes", .value_name = "N", .audience = test, .group = TESTS,
     .help = "the machine kills itself (SIGKILL) once N bytes have been written to the "
             "program's files",
     .handle = set_crash_after_bytes},
    {.name = "--misplace-write", .value_name = "N", .audience = test, .group = TESTS,
     .help = "write number N to the program's files lands at the file's end instead of its place",
     .handle = set_misplace_write},
    {.name = "--fail-sync", .value_name = "N", .audience = test, .group = TESTS,
     .help = "sync number N (from 1) of a write to the program's files fails, as on a disk that "
             "could not take the bytes",
     .handle = set_fail_sync},
};

// Options that cannot be given together, in the order they are checked.
const OptionConflict CONFLICTS[] = {
    {"--demo", "--list",    "--demo and --list cannot be combined"},
    {"--demo", "--drive-c", "--demo makes its own drive C:, so --drive-c cannot be given with it"},
    {"--demo", "--file",    DEMO_OWN_FILE},
    {"--demo", "--dry-run", DEMO_OWN_FILE},
    {"--file", "--drive-c", "--file makes a drive C: that holds only that file, so --drive-c cannot be "
                            "given with it"},
    {"--list", "--dry-run", "--list only reads the data file, so --dry-run cannot be given with it"},
};

// A row with no program set applies to both. A code may have two rows when its meaning depends on
// the set: EXIT_DONE and zm::EXIT_MACHINE_ERROR each have one for zebfix and one for the example
// programs. A change to such a code's meaning may need both rows edited.
const ExitCodeNote EXIT_CODES[] = {
    {EXIT_DONE, "the patch run completed", OptionSet::zebfix},
    {EXIT_DONE, "the program ended normally; others as the program sets them",
     OptionSet::machine_only},
    {EXIT_NO_RESOURCE, "the graphics service could not be started, or out of memory",
     OptionSet::zebfix},
    {EXIT_USER_ABORT, "the welcome box was answered with Abort", OptionSet::zebfix},
    {EXIT_OPEN_FAILED, "C:\\_DAT\\APPMGR.DAT could not be opened for update", OptionSet::zebfix},
    {EXIT_READ_ERROR, "a record could not be read", OptionSet::zebfix},
    {EXIT_WRITE_ERROR,
     "a record could not be written or synced, or did not read back as written",
     OptionSet::zebfix},
    {EXIT_KEY_QUEUE_FULL, "the program's key queue overflowed", OptionSet::zebfix},
    {zm::EXIT_USAGE, "bad option or key script", std::nullopt},
    {zm::EXIT_KEYS_EXHAUSTED,
     "the program waited for a key after the key script ran out, with no display",
     std::nullopt},
    {zm::EXIT_DISPLAY_CLOSED, "the window was closed or the terminal display was interrupted",
     std::nullopt},
    {zm::EXIT_MACHINE_ERROR,
     "the machine could not be set up (drive C:, trace file, screenshot directory, "
     "display, a resource limit), the data file does not look like an application manager "
     "file (see --force), or no backup could be made or read back (also for a file "
     "another zebfix run or program holds a lock on); with --list: APPMGR.DAT missing, "
     "unreadable or not like an application manager file",
     OptionSet::zebfix},
    {EXIT_FILE_REPLACED,
     "the data file's path names another file after the run than the one patched (it was "
     "replaced during the run): the file there now was not patched",
     OptionSet::zebfix},
    {zm::EXIT_MACHINE_ERROR,
     "the machine could not be set up (drive C:, trace file, screenshot directory, display)",
     OptionSet::machine_only},
};

// clang-format on

}  // namespace

// The span views a static array, so pointers to its entries stay valid for the whole run.
// parse_options() relies on this: it keeps the address of each option given and compares addresses
// to find one that is repeated.
std::span<const OptionSpec> option_table() { return OPTIONS; }

// parse_options() checks these after all arguments are applied and stops at the first pair found,
// so "--demo --list --dry-run" reports --demo with --list. A pair matches by an option's main
// name, so a row must not use an alias such as "-h".
std::span<const OptionConflict> option_conflicts() { return CONFLICTS; }

// Keeps the table's order and returns copies of the rows, whose meaning still points at the
// table's string literals. For machine_only that leaves five rows: the two marked for it and the
// three that apply to every program.
std::vector<ExitCodeNote> exit_code_notes(OptionSet set) {
    std::vector<ExitCodeNote> notes;
    for (const ExitCodeNote& note : EXIT_CODES) {
        // The test for an unset field has to come first, since reading an empty optional is
        // undefined behaviour.
        if (!note.only || *note.only == set) notes.push_back(note);
    }
    return notes;
}

// For --scale this gives "N", and for --model "95|100|none". A switch has neither a value name nor
// choices and would give an empty string; help_text() asks takes_value() before calling.
std::string value_synopsis(const OptionSpec& option) {
    // A value name wins over choices when an entry has both.
    if (option.value_name) return option.value_name;
    std::string text;
    for (std::string_view choice : option.choices) {
        // Text is empty just before the first choice, so the bar falls between words and not at
        // either end. This counts on the first choice not being an empty word.
        if (!text.empty()) text += '|';
        text += choice;
    }
    return text;
}

}  // namespace zh
