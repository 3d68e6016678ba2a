/*
 * Writes the zebfix manual page as man macro source. manual_page joins fixed sections with two
 * built from tables, the options and the exit codes. Table text is plain and goes through roff to
 * be escaped; the fixed sections already hold their macros and escapes and are appended as they
 * are. Each piece ends with a newline, because a macro is recognised only at the start of a line.
 */
#include "tools/manual.h"

#include <string_view>

#include "host/command_line/options.h"

namespace zh {

namespace {

// A text as man(7) input: backslashes escaped, every '-' a hyphen-minus
// (so options and paths can be copied from the page), and a '.' or '\''
// that would start a line made harmless.
std::string roff(std::string_view text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        // The guard prints nothing and goes out before the character, which is then written as
        // usual: ".BAK" becomes "\&.BAK". A dot further along a line, as in APPMGR.DAT, needs
        // none.
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        // Escapes go straight to the output and are not read again, so their own backslashes are
        // not doubled: C:\A-B gives C:\eA\-B.
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        line_start = c == '\n';
    }
    return out;
}

// The option's heading line: "\fB\-\-drive\-c\fR \fIDIR\fR".
std::string option_heading(const OptionSpec& option) {
    std::string text;
    if (option.alias) text += "\\fB" + roff(option.alias) + "\\fR, ";
    text += "\\fB" + roff(option.name) + "\\fR";
    // A named value is set in italics; a value without a name shows what value_synopsis returns,
    // in the ordinary font; a switch with neither ends after its name.
    if (option.value_name) {
        text += " \\fI" + roff(option.value_name) + "\\fR";
    } else if (option.takes_value()) {
        text += " " + roff(value_synopsis(option));
    }
    return text;
}

// The help text's paragraphs, one output line each.
std::string paragraphs(std::string_view help) {
    std::string text;
    size_t start = 0;
    // The test is <= so that an empty help text still yields one line. "a\nb" gives the lines a,
    // .br and b, so the break survives where man would otherwise fill both into one paragraph.
    // After the last piece start is size + 1, which ends the loop.
    while (start <= help.size()) {
        size_t end = help.find('\n', start);
        if (end == std::string_view::npos) end = help.size();
        if (start > 0) text += ".br\n";
        text += roff(help.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return text;
}

std::string options_section() {
    std::string text = ".SH OPTIONS\n";
    const char* group = nullptr;
    for (const OptionSpec& option : option_table()) {
        // Skipped before the group is looked at, so a group with no option for the user gets no
        // heading.
        if (!option.offered_in(OptionSet::zebfix) || option.audience != Audience::user) continue;
        // Names are compared as text, not as pointers. Only the previous group is remembered, so a
        // group's options must stand together in the table or its heading is printed again.
        if (!group || std::string_view(group) != option.group) {
            group = option.group;
            text += ".SS \"" + roff(group) + "\"\n";
        }
        // .TP takes the next input line as the tag and indents what follows, so the heading must
        // stay on a single line.
        text += ".TP\n" + option_heading(option) + "\n" + paragraphs(option.help);
    }
    return text;
}

std::string exit_status_section() {
    std::string text = ".SH \"EXIT STATUS\"\n";
    for (const ExitCodeNote& note : exit_code_notes(OptionSet::zebfix))
        text += ".TP\n.B " + std::to_string(note.code) + "\n" + roff(note.meaning) + "\n";
    // .PP ends the indentation left by the last .TP, so this text belongs to the section and not
    // to the last code.
    text += ".PP\n" +
            roff(
                "The program's fatal errors print one line, \"Fatal error: MESSAGE\", on the "
                "error stream; the machine's own messages start with \"zebfix: \".") +
            "\n";
    return text;
}

// The escapes here are written by hand, and C++ halves the backslashes first: C:\\e_DAT reaches
// man as C:\e_DAT and prints as C:\_DAT. A literal without its \n would run into the next one, and
// a macro there would be lost.
constexpr std::string_view DESCRIPTION =
    ".SH DESCRIPTION\n"
    "The application manager of the HP 95LX and 100LX palmtops keeps one record per installed\n"
    "application in\n"
    ".BR C:\\e_DAT\\eAPPMGR.DAT .\n"
    "A flag bit in a record can mark the application as\n"
    ".IR uncloseable ,\n"
    "the built\\-in file manager FILER above all.\n"
    "ZEBFIX walks the records, asks about every one that carries the mark, and clears the bit\n"
    "in place for every record the user does not decline.\n"
    "Nothing else in the file changes.\n"
    ".PP\n"
    ".B zebfix\n"
    "runs ZEBFIX on a simulated palmtop: a 640 x 200 one\\-bit screen shown in a window or in\n"
    "the terminal, a keyboard fed by key scripts and by the display, and a drive C: that is a\n"
    "host directory.\n"
    "The options set up that palmtop; the program itself reads no command line.\n"
    ".PP\n"
    "The program shows a welcome box (Proceed or Abort), then one question for each\n"
    "uncloseable application: Yes clears the mark, No leaves it.\n"
    "Esc, F9 and F10 answer like the first button, so only the second one declines.\n"
    "Each record is written back whole and flushed before the next one is read.\n"
    ".PP\n"
    "Before a run that may write,\n"
    ".B zebfix\n"
    "copies the data file to a backup beside it (see FILES); after the run it prints, for\n"
    "every record that was uncloseable, what it is now.\n";

// The status 65 is typed here, while exit_status_section takes its codes from a table, so a change
// of that code must be repeated by hand.
constexpr std::string_view KEY_SCRIPTS =
    ".SH \"KEY SCRIPTS\"\n"
    "A key script is a list of tokens separated by white space, each one of:\n"
    ".IP \\(bu 2\n"
    "a key name, in any case: Enter Esc Tab Shift+Tab Backspace Space F1 ... F10 Home End\n"
    "Up Down Left Right Insert Delete PgUp PgDn, and Alt+A ... Alt+Z;\n"
    ".IP \\(bu 2\n"
    "a raw key word 0xHHHH (scan code high, character low; not 0);\n"
    ".IP \\(bu 2\n"
    "a quoted text \"...\" that types its characters (\\e\" and \\e\\e inside).\n"
    ".PP\n"
    "The scripts of\n"
    ".B \\-\\-keys\n"
    "and\n"
    ".B \\-\\-keys\\-file\n"
    "are used in command\\-line order, before any key from the display.\n"
    "When the program waits for a key after the script has run out and no interactive\n"
    "display is attached, the run ends with exit status 65.\n";

// Option names are typed here too and do not follow the option table. On a macro line a backslash
// before a space, or quotes, keep the space inside one argument; a bare space would start the next
// and switch the font. Between .EX and .EE lines stay as typed. Bit 4 is 0x10, so flags of 0x0019
// become 0x0009.
constexpr std::string_view FILES_AND_MORE =
    ".SH FILES\n"
    ".TP\n"
    ".B C:\\e_DAT\\eAPPMGR.DAT\n"
    "The data file, found on drive C: with names matched in any case.\n"
    "Only the uncloseable bit (bit 4 of the flags word at offset 6 of a record) of the\n"
    "records the user agrees to is cleared.\n"
    "It must be a regular file on the drive; a path that leaves the drive does not resolve.\n"
    ".TP\n"
    ".BR APPMGR.BAK ,\\ APPMGR.B01\\ ...\\ APPMGR.B99\n"
    "The backup, made beside the data file before every run that may write (not with\n"
    ".BR \\-\\-demo ,\n"
    ".BR \\-\\-dry\\-run ,\n"
    ".B \\-\\-list\n"
    "or\n"
    ".BR \\-\\-no\\-backup ):\n"
    "APPMGR.BAK, or the first free of APPMGR.B01 to APPMGR.B99 when that name holds other\n"
    "bytes; no new copy when one already holds the same bytes.\n"
    "An existing backup is never overwritten.\n"
    "A backup keeps the data file's modification time, as\n"
    ".B cp \\-p\n"
    "does.\n"
    "A run that changed nothing (Abort, every record declined, none uncloseable) says so\n"
    "and removes the backup it made, once it has checked that the backup is still the file\n"
    "it wrote.\n"
    "With\n"
    ".BI \\-\\-file \" PATH\"\n"
    "the backup lies beside PATH, named after it with the extension BAK (B01 ... B99).\n"
    "To undo a run, copy its backup back over the data file.\n"
    ".SH ENVIRONMENT\n"
    ".TP\n"
    ".B CGAGRAPH\n"
    "With\n"
    ".BR \\-\\-graphics\\ tsr ,\n"
    "the DOS path on drive C: of the program that makes the graphics service resident.\n"
    "The program sees the environment of\n"
    ".BR zebfix .\n"
    ".TP\n"
    ".BR DISPLAY ,\\ WAYLAND_DISPLAY\n"
    "With\n"
    ".BR \"\\-\\-display auto\" ,\n"
    "a window is tried when one of them is set.\n"
    ".TP\n"
    ".B TMPDIR\n"
    "Where\n"
    ".B \\-\\-demo\n"
    "and\n"
    ".B \\-\\-dry\\-run\n"
    "make their private copy of the data file (default /tmp); it is removed from the\n"
    "directory at once, so nothing is left behind.\n"
    ".SH EXAMPLES\n"
    "Patch a copy of the palmtop's drive C:, answering the boxes on the screen:\n"
    ".PP\n"
    ".RS\n"
    ".EX\n"
    "zebfix \\-\\-drive\\-c ~/palmtop\\-c\n"
    ".EE\n"
    ".RE\n"
    ".PP\n"
    "See what would change, leaving the drive untouched:\n"
    ".PP\n"
    ".RS\n"
    ".EX\n"
    "zebfix \\-\\-drive\\-c ~/palmtop\\-c \\-\\-dry\\-run\n"
    ".EE\n"
    ".RE\n"
    ".PP\n"
    "Only list its records:\n"
    ".PP\n"
    ".RS\n"
    ".EX\n"
    "zebfix \\-\\-drive\\-c ~/palmtop\\-c \\-\\-list\n"
    ".EE\n"
    ".RE\n"
    ".PP\n"
    "Make every uncloseable record closeable, the boxes still shown:\n"
    ".PP\n"
    ".RS\n"
    ".EX\n"
    "zebfix \\-\\-drive\\-c ~/palmtop\\-c \\-\\-yes\n"
    ".EE\n"
    ".RE\n"
    ".PP\n"
    "Answer the boxes from a script, with no display: Proceed, Yes to the first uncloseable\n"
    "record, No (Tab, Enter) to the second, OK to the closing note; a file with more\n"
    "uncloseable records needs an answer for each:\n"
    ".PP\n"
    ".RS\n"
    ".EX\n"
    "zebfix \\-\\-drive\\-c ~/palmtop\\-c \\-\\-display none \\e\n"
    "       \\-\\-keys 'Enter Enter Tab Enter Enter'\n"
    ".EE\n"
    ".RE\n"
    ".PP\n"
    "Patch a lone copy of the data file, with its backup beside it:\n"
    ".PP\n"
    ".RS\n"
    ".EX\n"
    "zebfix \\-\\-file ~/APPMGR.DAT\n"
    ".EE\n"
    ".RE\n"
    ".PP\n"
    "Try it on a sample file:\n"
    ".PP\n"
    ".RS\n"
    ".EX\n"
    "zebfix \\-\\-demo\n"
    ".EE\n"
    ".RE\n";

}  // namespace

std::string manual_page() {
    const std::string version = std::string(project_version());
    // .TH comes before the other man macros because it sets up the page, its header and its
    // footer.
    std::string page = ".TH ZEBFIX 1 \"\" \"zebfix " + version + "\" \"User Commands\"\n";
    // Ragged right and no hyphenation: option names and paths stay whole.
    page += ".ad l\n.nh\n";
    // Tools such as whatis read this section as "name \- summary", so the two literals form one
    // line and the dash is written as \-.
    page +=
        ".SH NAME\n"
        "zebfix \\- clear the uncloseable mark of HP 95LX/100LX applications, on a simulated "
        "palmtop\n";
    page += ".SH SYNOPSIS\n.B zebfix\n[\\fIOPTION\\fR]...\n";
    page += DESCRIPTION;
    page += options_section();
    page += KEY_SCRIPTS;
    page += exit_status_section();
    page += FILES_AND_MORE;
    return page;
}

}  // namespace zh
