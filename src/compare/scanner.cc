#include "compare/scanner.h"

#include <string_view>

#include "compare/comparator.h"
#include "report/report_layout.h"

namespace linevet::compare {
namespace {

constexpr std::string_view kProcedureKeyword = "PROCEDURE ";

// The scanner takes procedure starts without regard to letter case: it upper-cases every line.
void ReadNormalisedLine(Engine& run) {
  run.state.ProcText = UpperCase(Trim(run.files.ReadLine(kProcFileChannel)));
  ++run.state.ProcFileLine;
}

void CompareOne(Engine& run) {
  report::WriteProcPrefix(run.report, run.state.ProcFileLine, run.settings.ProcName);
  CompareProcedure(run);
  report::WriteVerdict(run.report, run.state);
}

}  // namespace

void ScanSingle(Engine& run) {
  const Text wanted = Join(kProcedureKeyword, run.settings.ProcName);
  while (true) {
    if (run.files.AtEnd(kProcFileChannel)) {
      report::WriteProcNotFound(run.report);
      return;
    }
    ReadNormalisedLine(run);
    if (Equal(run.state.ProcText, wanted)) break;
  }
  CompareOne(run);
}

void ScanAll(Engine& run) {
  while (!run.files.AtEnd(kProcFileChannel)) {
    ReadNormalisedLine(run);
    if (!run.state.ProcText.starts_with(kProcedureKeyword)) continue;
    run.settings.ProcName = run.state.ProcText.substr(kProcedureKeyword.size());
    while (true) {
      CompareOne(run);
      if (run.state.EndOfProcFile) return;
      // After ProcLonger or FileMissing the comparator stopped inside the body (or read none of
      // it): skip the rest of it line by line. Otherwise it handed over the next name.
      const CompareStatus status = run.state.Status;
      if (status == CompareStatus::kProcLonger || status == CompareStatus::kFileMissing) break;
    }
  }
}

}  // namespace linevet::compare
