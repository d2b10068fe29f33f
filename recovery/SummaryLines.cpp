/*
 * Turns the totals of a finished pass into the closing lines of text, with the mode choosing both
 * the wording and the count of failures that is used. It only reads the summary and keeps nothing
 * between calls.
 */
#include "recovery/SummaryLines.h"

#include <cstddef>

#include "text/Format.h"

namespace tarnwick {

std::vector<AnsiString> SummaryLines(const PassSummary& summary, RecoveryMode mode) {
    const bool dryRun = mode == RecoveryMode::DryRun;
    // A dry run takes its failures from the count for the WouldFail outcome, a real pass from
    // writeFailures; everything below treats the two alike.
    const int failures = dryRun ? summary.counts[static_cast<std::size_t>(Outcome::WouldFail)]
                                : summary.writeFailures;
    if (summary.recovered == 0 && failures == 0 && summary.readFailures == 0) {
        return {"Nothing to recover"};
    }
    // A count of failures stands beside the count recovered, 0 included, never beside "Nothing
    // to recover".
    std::vector<AnsiString> lines = {Format(
        dryRun ? "%d path(es) would be recovered" : "%d path(es) recovered", summary.recovered)};
    // With 0 recovered and 2 failures, a real pass gives "0 path(es) recovered", then this line
    // with 2.
    if (failures > 0) {
        lines.push_back(Format(dryRun ? "%d desktop entry file(s) would fail to be written"
                                      : "%d desktop entry file(s) could not be written",
                               failures));
    }
    if (summary.readFailures > 0) {
        lines.push_back(Format("%d desktop entry file(s) could not be read", summary.readFailures));
    }
    return lines;
}

}  // namespace tarnwick
