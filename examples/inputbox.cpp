// inputbox: a small handheld program on the ZEBFIX library, run on the same
// simulated handheld as zebfix (same machine options: --drive-c, --model,
// --graphics, --keys, --trace, --screenshots, --display ...).
//
// It asks for a name in a message box with an input field and two buttons
// and, when it ends, prints what was typed and how the box was answered:
//
//     text="Ada" result=1
//
// result is the message box's answer: 1 for OK, 2 for Cancel (the
// input field is item 0, so the buttons count from 1), -1 for F10 and -2 for
// Esc or F9.
//
// The file has two halves. The first is the handheld program: it uses only
// the library's calls (lib_init, msg_box, lib_exit, fatal_error), as any
// other program for the handheld would. The second is the Linux host part,
// which sets up the simulated machine from the command line and runs the
// program on it.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "gfx/lib.h"
#include "host/command_line/options.h"
#include "host/command_line/program_name.h"
#include "host/run/host_limits.h"
#include "host/run/run_drive.h"
#include "host/run/session.h"
#include "host/run/std_streams.h"
#include "machine/trace.h"
#include "ui/msgbox.h"

// ---- The handheld program --------------------------------------------------

namespace {

// The caller's buffer for the input field: at least the field's capacity
// plus one byte. This box's field holds 31 characters.
char entered_name[64];
int16_t box_result = 0;
bool box_answered = false;

void inputbox_main() {
    // Start the library: graphics mode with the default settings. A start
    // that fails (no graphics service) ends the program like this.
    if (!lib_init(1)) fatal_error("ZEB Init failed", 1);

    // One call shows the box and runs it until the user answers. '|' breaks
    // the text into lines; with an input buffer, the last piece ("" here) is
    // the field's initial text and the piece before it ("Name: ") its label.
    // Enter in the field moves the focus to the buttons; Enter there presses
    // the focused button. An '&' marks a caption's hot key: Alt+O and Alt+C
    // move the focus to the buttons. The field's text is copied back in
    // every case.
    entered_name[0] = '\0';
    box_result = msg_box(" Input ",
                         "| Type your name below. Enter moves to | the buttons, Esc cancels. |"
                         "Name: |",
                         entered_name, " &OK | &Cancel ");
    box_answered = true;

    // Back to text mode before the program ends.
    lib_exit(1);
}

}  // namespace

// ---- The Linux host --------------------------------------------------------

// For the key line. Enter in the field moves on to the buttons; Esc and F9
// cancel the box and F10 answers it as OK does, whatever is highlighted.
zh::BoxKeys inputbox_keys() {
    zh::BoxKeys keys;
    keys.escape = "cancel";
    keys.f10 = "OK";
    keys.enter_elsewhere = "to the buttons";
    keys.general = "Enter: next or highlighted; Esc F9: cancel; F10: OK; Tab: move";
    return keys;
}

namespace {

int run_inputbox(int argc, char** argv) {
    zh::HostOptions options;
    if (auto status =
            zh::read_command_line(argc, argv, "inputbox", zh::OptionSet::machine_only, options))
        return *status;
    zh::RunSettings settings;
    if (auto status = zh::read_run_settings(options, "inputbox", settings)) return *status;

    // The display (window or terminal) is closed again when run_session
    // returns, so the answer is printed on the ordinary terminal. The text is
    // escaped as the trace escapes drawn text ('"' and '\' with a backslash,
    // other bytes outside 32..126 as \xHH), so the output stays one
    // parseable line.
    zh::SessionDrive drive;
    drive.root = settings.data.drive_c;
    if (std::string error; !zh::check_drive(drive.root, error)) {
        zh::host_message(error);
        return zm::EXIT_MACHINE_ERROR;
    }
    zh::SessionResult result =
        zh::run_session(settings.session, drive, "inputbox", inputbox_keys(), inputbox_main);
    if (box_answered) {
        std::printf("text=\"%s\" result=%d\n", zm::escape_trace_text(entered_name).c_str(),
                    box_result);
    }
    return result.status;
}

}  // namespace

int main(int argc, char** argv) {
    zh::open_missing_standard_streams();
    signal(SIGXFSZ, SIG_IGN);  // a trace past the file-size limit is reported, not fatal
    // The host's memory running out is said, as zebfix says it.
    if (!zh::set_aside_memory_reserve()) return zh::report_out_of_memory("inputbox");
    try {
        return run_inputbox(argc, argv);
    } catch (const std::bad_alloc&) {
        return zh::report_out_of_memory("inputbox");
    }
}
