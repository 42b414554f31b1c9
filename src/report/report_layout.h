// The pieces of the comparison list, each a fixed sequence of report channel writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/run_records.h"
#include "report/report_channel.h"

namespace linevet::report {

void WriteReportHeader(ReportChannel& report, const RunSettings& settings);
// Leaves the per-procedure line open.
void WriteProcPrefix(ReportChannel& report, std::int64_t proc_file_line,
                     std::string_view proc_name);
void WriteMismatchHeading(ReportChannel& report);
void WriteMismatchPair(ReportChannel& report, const RunState& state);
void WriteVerdict(ReportChannel& report, const RunState& state);
void WriteProcNotFound(ReportChannel& report);

}  // namespace linevet::report
