// What the comparison engine works on: the run-wide records, the input files and the report.
#pragma once

#include <string_view>

#include "compare/findings.h"
#include "compare/run_records.h"
#include "compare/text_files.h"
#include "report/report_channel.h"

namespace linevet::compare {

inline constexpr int kProcFileChannel = 1;
inline constexpr int kExtFileChannel = 2;

// What starts a procedure's line; the rest of the line is its name.
inline constexpr std::string_view kProcedureKeyword = "PROCEDURE ";

struct Engine {
  RunSettings& settings;
  RunState& state;
  TextFiles& files;
  report::ReportChannel& report;
  // Where the findings go as they are made; none when the run keeps no list of them.
  FindingsSink* findings = nullptr;
};

}  // namespace linevet::compare
