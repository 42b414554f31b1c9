/*
 * Turns the outcome of one procedure's comparison into findings for the run's sink, and formats a
 * finding as one line of text. Differs and Verdict both go through Tell, which reads the line
 * counters in the shared RunState, so each must be called before the comparison reads on.
 */
#include "compare/findings.h"

#include <charconv>

#include "compare/engine.h"

namespace linevet::compare {
namespace {

void AppendPlace(std::string_view path, std::int64_t number, std::string& line) {
  AppendEscaped(line, path);
  line.push_back(':');
  // The longest 64-bit value takes 20 characters with its sign; to_chars writes no NUL, so the end
  // pointer bounds the append.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  line.append(digits, end);
}

}  // namespace

void AppendLocationLine(const Finding& finding, std::string& line) {
  // The unmatched line is in the external file here, so that place leads: "src/B.PRG:9: B: file is
  // longer than the procedure".
  if (finding.kind == FindingKind::kProcShorter) {
    AppendPlace(finding.ext_file, finding.ext_line, line);
  } else {
    AppendPlace(finding.proc_file, finding.proc_line, line);
  }
  line += ": ";
  AppendEscaped(line, finding.name);
  switch (finding.kind) {
    case FindingKind::kDiffers:
      line += ": differs from ";
      AppendPlace(finding.ext_file, finding.ext_line, line);
      break;
    case FindingKind::kFileMissing:
      line += ": file not found";
      break;
    case FindingKind::kProcLonger:
      line += ": procedure is longer than ";
      AppendEscaped(line, finding.ext_file);
      break;
    case FindingKind::kProcShorter:
      line += ": file is longer than the procedure";
      break;
  }
  line.push_back('\n');
}

ProcedureFindings::ProcedureFindings(const Engine& engine)
    : engine_(engine), sink_(engine.findings) {
  if (sink_ == nullptr) return;
  name_ = engine.settings.ProcName;
  procedure_line_ = engine.state.ProcFileLine;
}

void ProcedureFindings::Verdict() const {
  if (sink_ == nullptr) return;
  switch (engine_.state.Status) {
    case CompareStatus::kFileMissing:
      return Tell(FindingKind::kFileMissing);
    case CompareStatus::kProcLonger:
      return Tell(FindingKind::kProcLonger);
    case CompareStatus::kProcShorter:
      return Tell(FindingKind::kProcShorter);
    // Mismatching pairs were already told one by one through Differs.
    case CompareStatus::kTogether:
      return;
  }
}

void ProcedureFindings::Tell(FindingKind kind) const {
  const RunState& state = engine_.state;
  Finding finding;
  finding.kind = kind;
  finding.name = name_;
  finding.proc_file = engine_.text_files.OpenedPath(kProcFileChannel);
  finding.proc_line = kind == FindingKind::kFileMissing ? procedure_line_ : state.ProcFileLine;
  // With the file missing, the external channel was not opened for this procedure, so its path and
  // line stay at their defaults.
  if (kind != FindingKind::kFileMissing) {
    finding.ext_file = engine_.text_files.OpenedPath(kExtFileChannel);
    finding.ext_line = state.FileLine;
  }
  sink_->Add(finding);
}

}  // namespace linevet::compare
