// The module's entry points for the page (see page.js).
#include <emscripten/emscripten.h>
#include <fcntl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/records/appmgr_file.h"
#include "host/records/sample_appmgr.h"
#include "system/keyscript.h"
#include "system/unique_fd.h"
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

// Why a run refuses the file named `name`, whose bytes the page has put at
// `path`, in the run's own words (the same check a run makes); empty when
// it looks like an application manager file.
EMSCRIPTEN_KEEPALIVE const char* zw_refusal(const char* name, const char* path) {
    static std::string text;
    text.clear();
    const zm::UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
    std::string problem;
    if (file.valid() && zh::appmgr_problem(file.get(), problem) && !problem.empty())
        text = zh::not_appmgr_text(name, problem);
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
