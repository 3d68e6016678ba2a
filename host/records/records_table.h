// The before/after table of a run: one line per record read before it,
// whether it was uncloseable then and what it is now, and the counts; the
// summary zebfix prints after a run, with every record listed. The web page
// shows it after every run.
#pragma once

#include <string>

#include "host/records/appmgr_file.h"

namespace zh {

std::string records_table(const AppmgrContents& before, const AppmgrContents& after);

}  // namespace zh
