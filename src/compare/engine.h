// What the comparison engine works on: the run-wide records, the input files and the report.
#pragma once

#include "common/run_records.h"
#include "compare/text_files.h"
#include "report/report_channel.h"

namespace linevet::compare {

inline constexpr int kProcFileChannel = 1;
inline constexpr int kExtFileChannel = 2;

struct Engine {
  RunSettings& settings;
  RunState& state;
  TextFiles& files;
  report::ReportChannel& report;
};

}  // namespace linevet::compare
