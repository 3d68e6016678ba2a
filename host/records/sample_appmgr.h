// The demo's sample APPMGR.DAT: FILER and two other applications marked
// uncloseable, the rest not. The executable's --demo and the web page's
// demo file are these bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace zh {

std::vector<uint8_t> sample_appmgr_bytes();

}  // namespace zh
