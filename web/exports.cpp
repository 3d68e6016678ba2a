// The module's entry points for the page (see page.js).
#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "host/options.h"
#include "host/sample_appmgr.h"
#include "machine/keyscript.h"
#include "web/web_run.h"

namespace {

const std::vector<uint8_t> sample = zh::sample_appmgr_bytes();

}  // namespace

extern "C" {

// Runs zebfix once on the data file on drive C:; interactive runs show the
// screen and wait for the page's keys after the script. Gives the exit
// status; what it wrote went to the page's print and printErr.
EMSCRIPTEN_KEEPALIVE int zw_run(const char* model, const char* keys, int interactive) {
    return zw::run_zebfix(model, keys, interactive != 0);
}

EMSCRIPTEN_KEEPALIVE const char* zw_drive() { return zw::DRIVE_C; }

// The demo's sample file, the one `zebfix --demo` runs on.
EMSCRIPTEN_KEEPALIVE const uint8_t* zw_sample_bytes() { return sample.data(); }
EMSCRIPTEN_KEEPALIVE int zw_sample_size() { return static_cast<int>(sample.size()); }

// What an exit status means, as `zebfix --help` lists it; empty if unknown.
EMSCRIPTEN_KEEPALIVE const char* zw_exit_meaning(int status) {
    for (const zh::ExitCodeNote& note : zh::exit_code_notes(zh::OptionSet::zebfix))
        if (note.code == status) return note.meaning;
    return "";
}

// The key words of the machine's key names and characters, so the page maps
// its keyboard with the same table the key scripts use.
EMSCRIPTEN_KEEPALIVE int zw_key_word(const char* name) { return zm::key_word_for_name(name); }
EMSCRIPTEN_KEEPALIVE int zw_char_key_word(int ch) {
    return zm::key_word_for_char(static_cast<char>(ch));
}

}  // extern "C"
