// The key-script parser on arbitrary text: no crash, and a script that
// parses holds no key word 0 (which would end a key sequence).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "system/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    zm::KeyScriptResult result = zm::parse_key_script(script);
    if (result.error.empty()) {
        for (uint16_t key : result.keys) {
            if (key == 0) std::abort();
        }
    }
    return 0;
}
