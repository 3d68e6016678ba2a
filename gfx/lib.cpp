#include "gfx/lib.h"

#include <cstdio>
#include <cstring>

#include "gfx/gfx_calls.h"
#include "platform/platform.h"

int16_t model_code = 0;
int16_t cgagraph_was_run = 0;

namespace {

constexpr int BIOS_SYSTEM_INT = 0x15;
constexpr uint16_t IDENTIFY = 0x4DD4;
constexpr uint16_t IDENTIFY_HP = 0x4850;  // 'H' in BH, 'P' in BL
constexpr uint16_t IDENTIFY_95LX = 0x0101;
constexpr uint16_t IDENTIFY_100LX = 0x0102;

// The service is tested by asking for the default font's address (service
// 10h); only an offset of exactly 0008h in AX counts as an answer.
constexpr uint16_t FONT_ADDRESS_REQUEST = 0x1000;
constexpr uint16_t FONT_ADDRESS_PRESENT = 0x0008;

constexpr uint16_t MODE_GRAPHICS = 0x0006;
constexpr uint16_t MODE_TEXT = 0x0003;

// Longest program name tried with an extension appended; DOS paths are far
// shorter, so a longer value is only tried as given.
constexpr size_t MAX_PROGRAM_PATH = 260;

// Whether the last element of a DOS path has an extension.
bool has_extension(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    }
    return std::strchr(name, '.') != nullptr;
}

// Runs the program a CGAGRAPH value names and waits for it; a name without
// an extension is looked for as given, then as .COM, then as .EXE. A name
// that has one already names the file to run, so it is tried as given only
// (no CGA.BIN.COM). Nothing runs when no file is found, and the child's
// status is of no interest.
void run_cgagraph(const char* program) {
    size_t length = std::strlen(program);
    if (has_extension(program) || length + 4 >= MAX_PROGRAM_PATH) {
        if (plat_file_exists(program)) plat_spawn(program);
        return;
    }
    static constexpr const char* suffixes[] = {"", ".COM", ".EXE"};
    char path[MAX_PROGRAM_PATH];
    std::memcpy(path, program, length);
    for (const char* suffix : suffixes) {
        std::strcpy(path + length, suffix);
        if (plat_file_exists(path)) {
            plat_spawn(path);
            return;
        }
    }
}

}  // namespace

int16_t gfx_available() {
    uint16_t answer = gfx_call(GFX_INT, FONT_ADDRESS_REQUEST, 0, FONT_LARGE, 0);
    return answer == FONT_ADDRESS_PRESENT ? 1 : 0;
}

int16_t gfx_enter() {
    if (!gfx_available()) return 0;
    gfx_call(GFX_INT, MODE_GRAPHICS, 0, 0, 0);
    return 1;
}

uint16_t gfx_leave() {
    if (!gfx_available()) return 0;
    return gfx_call(GFX_INT, MODE_TEXT, 0, 0, 0);
}

int16_t detect_model() {
    Regs regs{};
    regs.ax = IDENTIFY;
    plat_int86(BIOS_SYSTEM_INT, &regs, &regs);
    if (regs.bx != IDENTIFY_HP) return 0;
    if (regs.cx == IDENTIFY_95LX) return 95;
    if (regs.cx == IDENTIFY_100LX) return 100;
    return 0;
}

int16_t lib_init(int16_t full) {
    if (full && !gfx_available()) {
        // The flag counts the attempt, whether or not a program was found.
        if (const char* program = plat_getenv("CGAGRAPH")) {
            run_cgagraph(program);
            cgagraph_was_run = 1;
        }
    }
    model_code = detect_model();
    // The service is tested again: the CGAGRAPH program may have installed it.
    if (full && !gfx_enter()) return 0;
    gfx_set_color(1);
    gfx_set_rule(RULE_REPLACE);
    gfx_set_line_style(LINE_SOLID);
    gfx_set_font(FONT_LARGE);
    gfx_move_to(0, 0);
    return 1;
}

int16_t lib_exit(int16_t leave_graphics) {
    if (leave_graphics) gfx_leave();
    if (cgagraph_was_run) {
        if (const char* program = plat_getenv("CGAGRAPH")) run_cgagraph(program);
    }
    return 1;
}

void fatal_error(const char* message, int16_t exit_code) {
    // No lib_exit here: the CGAGRAPH program does not run again on this path.
    gfx_leave();
    std::fprintf(plat_stderr(), "Fatal error: %s\n", message);
    plat_exit(exit_code);
}

void lib_reset() {
    model_code = 0;
    cgagraph_was_run = 0;
}
