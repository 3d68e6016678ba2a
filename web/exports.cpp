// The module's entry points for the page (see page.js).
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/records/appmgr_file.h"
#include "host/records/sample_appmgr.h"
#include "machine/keyscript.h"
#include "web/web_run.h"

namespace {

const std::vector<uint8_t> sample = zh::sample_appmgr_bytes();

}  // namespace

extern "C" {

// Runs zebfix once on the data file on drive C:; interactive runs show the
// screen and wait for the page's keys after the script. Gives the exit
// status; what it wrote went to the page's print and printErr.
// force: as --force.
EMSCRIPTEN_KEEPALIVE int zw_run(const char* model, const char* keys, int interactive, int force) {
    return zw::run_zebfix(model, keys, interactive != 0, force != 0);
}

// Why a run refuses a file named `name` of `size` bytes, whose header counts
// record_count records (when it has a whole header), in the run's own
// words; empty when it looks like an application manager file.
EMSCRIPTEN_KEEPALIVE const char* zw_refusal(const char* name, double size, int has_header,
                                            int record_count) {
    static std::string text;
    std::optional<int16_t> count;
    if (has_header) count = static_cast<int16_t>(record_count);
    const std::string problem = zh::shortfall(static_cast<uintmax_t>(size), count);
    text = problem.empty() ? problem : zh::not_appmgr_text(name, problem);
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* zw_drive() { return zw::DRIVE_C; }

// The demo's sample file, the one `zebfix --demo` runs on.
EMSCRIPTEN_KEEPALIVE const uint8_t* zw_sample_bytes() { return sample.data(); }
EMSCRIPTEN_KEEPALIVE int zw_sample_size() { return static_cast<int>(sample.size()); }

// The key words of the machine's key names and characters, so the page maps
// its keyboard with the same table the key scripts use.
EMSCRIPTEN_KEEPALIVE int zw_key_word(const char* name) { return zm::key_word_for_name(name); }
EMSCRIPTEN_KEEPALIVE int zw_char_key_word(int ch) {
    return zm::key_word_for_char(static_cast<char>(ch));
}

}  // extern "C"
