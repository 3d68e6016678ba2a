// The before/after table of a run: one line per record read before it,
// whether the record was uncloseable then and now, and "(patched)" where it
// changed. The demo prints it; the web page shows it after every run.
#pragma once

#include <string>

#include "host/appmgr_file.h"

namespace zh {

std::string records_table(const AppmgrContents& before, const AppmgrContents& after);

}  // namespace zh
