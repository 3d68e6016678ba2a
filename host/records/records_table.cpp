/*
 * Puts both readings into a demo-kind summary, so each record read before gets a row.
 */
#include "host/records/records_table.h"

#include "host/records/summary.h"

namespace zh {

std::string records_table(const AppmgrContents& before, const AppmgrContents& after) {
    RunSummary summary;
    summary.kind = SummaryKind::demo;
    summary.before = before;
    summary.after = after;
    return summary_text(summary);
}

}  // namespace zh
