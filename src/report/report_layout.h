// The pieces of the comparison list, each a fixed sequence of report channel writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/compare_status.h"
#include "report/report_channel.h"

namespace linevet::report {

void WriteReportHeader(ReportChannel& report, std::string_view proc_file_name,
                       std::string_view proc_name, std::string_view ext_path);
// Leaves the per-procedure line open.
void WriteProcPrefix(ReportChannel& report, std::int64_t proc_file_line,
                     std::string_view proc_name);
void WriteMismatchHeading(ReportChannel& report);
void WriteMismatchPair(ReportChannel& report, std::int64_t proc_line, std::string_view proc_text,
                       std::int64_t file_line, std::string_view file_text);
void WriteVerdict(ReportChannel& report, CompareStatus status, std::int64_t mismatch_count);
void WriteProcNotFound(ReportChannel& report);

}  // namespace linevet::report
