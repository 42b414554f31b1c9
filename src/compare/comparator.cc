#include "compare/comparator.h"

#include <string_view>

#include "report/report_layout.h"

namespace linevet::compare {
namespace {

constexpr std::string_view kProcedureKeyword = "PROCEDURE ";

// The next line of the channel, trimmed, in the record's own text: its storage is reused from
// line to line.
void ReadTrimmed(TextFiles& files, int channel, Text& text) {
  files.ReadLineWithoutLeadingBlanks(channel, text);
  std::size_t last = text.size();
  while (last > 0 && text[last - 1] == ' ') --last;
  text.resize(last);
}

bool Significant(const Text& line) { return !line.empty() && line.front() != '*'; }

// Reads on to the next significant procedure line; sets EndOfProc at the next PROCEDURE line
// (upper case only: a lower-case one inside a body is an ordinary line) or at the file's end.
void NextProcedureLine(Engine& run) {
  RunState& state = run.state;
  while (true) {
    if (run.files.AtEnd(kProcFileChannel)) {
      state.EndOfProc = true;
      state.EndOfProcFile = true;
      return;
    }
    ReadTrimmed(run.files, kProcFileChannel, state.ProcText);
    ++state.ProcFileLine;
    ++state.ProcLine;
    if (!Significant(state.ProcText)) continue;
    if (state.ProcText.starts_with(kProcedureKeyword)) {
      state.EndOfProc = true;
      run.settings.ProcName = state.ProcText.substr(kProcedureKeyword.size());
    }
    return;
  }
}

// Reads on to the next significant external line; false when the comparison is decided.
bool NextFileLine(Engine& run) {
  RunState& state = run.state;
  while (true) {
    if (run.files.AtEnd(kExtFileChannel)) {
      if (!state.EndOfProc) state.Status = CompareStatus::kProcLonger;
      return false;
    }
    ReadTrimmed(run.files, kExtFileChannel, state.FileText);
    ++state.FileLine;
    if (!Significant(state.FileText)) continue;
    if (state.EndOfProc) {
      state.Status = CompareStatus::kProcShorter;
      return false;
    }
    return true;
  }
}

}  // namespace

void CompareProcedure(Engine& run) {
  RunState& state = run.state;
  state.Status = CompareStatus::kTogether;
  state.ProcLine = 0;
  state.FileLine = 0;
  state.MismatchCount = 0;
  state.EndOfProc = false;
  state.ExtFileName = Join(run.settings.ExtPath, run.settings.ProcName, ".PRG");

  if (run.files.FirstMatchingFile(state.ExtFileName).empty()) {
    state.Status = CompareStatus::kFileMissing;
  } else {
    run.files.OpenInput(state.ExtFileName, kExtFileChannel);
    while (true) {
      NextProcedureLine(run);
      if (!NextFileLine(run)) break;
      if (Equal(state.ProcText, state.FileText)) continue;
      if (state.MismatchCount == 0) report::WriteMismatchHeading(run.report);
      ++state.MismatchCount;
      if (run.settings.ShowAll) report::WriteMismatchPair(run.report, state);
    }
  }
  run.files.CloseChannels({kExtFileChannel});
}

}  // namespace linevet::compare
