#include "shell/patch.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "gfx/exit_codes.h"
#include "gfx/lib.h"
#include "platform/platform.h"
#include "ui/msgbox.h"

// Records are read and written as raw bytes; their words are little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// What the question box holds around the name. The box splits the text at
// every '|', also at those of the name: the name's first piece follows
// " The application '" and its last is followed by "' ". A line of 62
// characters is the widest that keeps the box on the screen, and the box
// shows ten lines, of which the question's own take five (the name's line,
// the two lines of the question and the empty first and last).
constexpr size_t LINE_CHARS_MAX = 62;
constexpr size_t BEFORE_NAME = 18;  // " The application '"
constexpr size_t AFTER_NAME = 2;    // "' "
constexpr int NAME_BARS_MAX = 5;

constexpr const char* WELCOME_TITLE = "Welcome to ZEBFIX";
constexpr const char* WELCOME_TEXT =
    "| This program will try to patch your | APPMGR.DAT file to make FILER closeable. "
    "|| Be sure to backup APPMGR.DAT first. |";
constexpr const char* WELCOME_BUTTONS = " Proceed | Abort ";

constexpr const char* QUESTION_TITLE = " Mark this app as closeable ? ";
constexpr const char* QUESTION_TEXT =
    "| The application '%s' | is marked uncloseable - shall | I make it closeable ? |";
constexpr const char* QUESTION_BUTTONS = "  Yes |  No  ";

constexpr const char* NOTE_TITLE = " Note ";
constexpr const char* NO_CHANGES_TEXT =
    "| No modifications were carried out - | you either cancelled them, or Filer "
    "| already IS closeable on your machine. |";
constexpr const char* CLOSING_TEXT =
    "| To close Filer, first launch it, then | switch to APPMGR and close it there. "
    "|| Good luck from your ZEBs ! |";
constexpr const char* NOTE_BUTTONS = " OK ";

// The second button of the welcome box and of the question box.
constexpr int16_t ANSWER_SECOND = 1;

// Computed in long, so records from 570 on lie at their true positions
// instead of wrapping at 64 KiB.
long record_position(int16_t index) {
    return APP_HEADER_SIZE + static_cast<long>(APP_RECORD_SIZE) * index;
}

// The name as the question shows it: never read past its 105 bytes, and
// cut where more would push the box off the screen or push the question's
// own lines out of it. A piece that fits whole is kept whole; the piece that
// ends the shown name keeps what fits beside the closing "' ".
void shown_name(const AppRecord& record, char (&shown)[APP_NAME_SIZE + 1]) {
    std::memcpy(shown, record.name, APP_NAME_SIZE);
    shown[APP_NAME_SIZE] = '\0';
    char* piece = shown;
    size_t before = BEFORE_NAME;
    for (int bars = 0;; ++bars) {
        char* bar = std::strchr(piece, '|');
        const size_t length = bar ? static_cast<size_t>(bar - piece) : std::strlen(piece);
        if (bar && bars < NAME_BARS_MAX && before + length <= LINE_CHARS_MAX) {
            piece = bar + 1;
            before = 0;
            continue;
        }
        piece[std::min(length, LINE_CHARS_MAX - before - AFTER_NAME)] = '\0';
        return;
    }
}

// The record is flushed at once, so a write that fails is reported here as
// a write error and never after a later record was read.
void write_record(FILE* file, long position, const AppRecord& record) {
    if (plat_fseek(file, position, SEEK_SET) != 0) fatal_error("Write error", EXIT_WRITE_ERROR);
    if (plat_fwrite(&record, APP_RECORD_SIZE, 1, file) != 1)
        fatal_error("Write error", EXIT_WRITE_ERROR);
    if (plat_fflush(file) != 0) fatal_error("Write error", EXIT_WRITE_ERROR);
}

}  // namespace

void patch_run() {
    if (msg_box(WELCOME_TITLE, WELCOME_TEXT, nullptr, WELCOME_BUTTONS) == ANSWER_SECOND)
        fatal_error("User abort", EXIT_USER_ABORT);

    FILE* file = plat_fopen(APPMGR_PATH, "rb+");
    if (!file) fatal_error("Could not open C:\\_DAT\\APPMGR.DAT", EXIT_OPEN_FAILED);

    // The first header word is overwritten by the second, which is the count.
    // A file too short to hold the count is a read error; so is a failed
    // first read, after which the second would not read the count.
    int16_t record_count = 0;
    if (plat_fread(&record_count, sizeof record_count, 1, file) != 1 ||
        plat_fread(&record_count, sizeof record_count, 1, file) != 1)
        fatal_error("Read error", EXIT_READ_ERROR);

    int16_t changed = 0;
    for (int16_t i = 0; i < record_count; ++i) {
        const long position = record_position(i);
        AppRecord record;
        if (plat_fseek(file, position, SEEK_SET) != 0) fatal_error("Read error", EXIT_READ_ERROR);
        if (plat_fread(&record, APP_RECORD_SIZE, 1, file) != 1)
            fatal_error("Read error", EXIT_READ_ERROR);
        if (!(record.flags & APP_UNCLOSEABLE)) continue;

        char name[APP_NAME_SIZE + 1];
        shown_name(record, name);
        if (msg_box(QUESTION_TITLE, QUESTION_TEXT, nullptr, QUESTION_BUTTONS, name) ==
            ANSWER_SECOND)
            continue;

        record.flags &= static_cast<uint16_t>(~APP_UNCLOSEABLE);
        write_record(file, position, record);
        ++changed;
    }
    plat_fclose(file);

    if (changed == 0) msg_box(NOTE_TITLE, NO_CHANGES_TEXT, nullptr, NOTE_BUTTONS);
    msg_box(NOTE_TITLE, CLOSING_TEXT, nullptr, NOTE_BUTTONS);
}

void zebfix_main() {
    if (lib_init(1) == 0) fatal_error("ZEB Init failed", EXIT_NO_RESOURCE);
    patch_run();
    lib_exit(1);
    plat_exit(EXIT_DONE);
}
