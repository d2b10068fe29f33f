#pragma once

#include <vector>

#include "base/AnsiString.h"
#include "recovery/OutcomeSink.h"

namespace tarnwick {

// The lines that sum up a pass, after its folders (and after "Stopped after ..."), as the
// activity log shows them and the JSON report's summary holds them:
//   "%d path(es) recovered", or in a dry run "%d path(es) would be recovered";
//   then, where files could not be written, "%d desktop entry file(s) could not be written",
//   or in a dry run, where files would fail, "%d desktop entry file(s) would fail to be written";
//   then, where files could not be read, "%d desktop entry file(s) could not be read";
//   "Nothing to recover" alone where there was nothing to rewrite and nothing failed.
std::vector<AnsiString> SummaryLines(const PassSummary& summary, RecoveryMode mode);

}  // namespace tarnwick
