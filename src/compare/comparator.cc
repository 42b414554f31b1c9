#include "compare/comparator.h"

#include <string_view>

#include "report/report_layout.h"

namespace linevet::compare {
namespace {

// The two channels of one comparison, looked up once for it.
struct Sides {
  InputChannel& proc;
  InputChannel& file;
};

// False at the end of the channel; otherwise the next line, trimmed, in the record's own text:
// its storage is reused from line to line.
bool ReadTrimmed(InputChannel& channel, Text& text) {
  if (channel.AtEnd()) return false;
  channel.ReadLineWithoutLeadingBlanks(text);
  std::size_t last = text.size();
  while (last > 0 && text[last - 1] == ' ') --last;
  text.resize(last);
  return true;
}

bool Significant(const Text& line) { return !line.empty() && line.front() != '*'; }

// Reads on to the next significant procedure line; sets EndOfProc at the next PROCEDURE line
// (upper case only: a lower-case one inside a body is an ordinary line) or at the file's end.
void NextProcedureLine(Engine& engine, Sides& sides) {
  RunState& state = engine.state;
  while (true) {
    if (!ReadTrimmed(sides.proc, state.ProcText)) {
      state.EndOfProc = true;
      state.EndOfProcFile = true;
      return;
    }
    ++state.ProcFileLine;
    ++state.ProcLine;
    if (!Significant(state.ProcText)) continue;
    if (state.ProcText.starts_with(kProcedureKeyword)) {
      state.EndOfProc = true;
      engine.settings.ProcName = state.ProcText.substr(kProcedureKeyword.size());
    }
    return;
  }
}

// Reads on to the next significant external line; false when the comparison is decided.
bool NextFileLine(Engine& engine, Sides& sides) {
  RunState& state = engine.state;
  while (true) {
    if (!ReadTrimmed(sides.file, state.FileText)) {
      if (!state.EndOfProc) state.Status = CompareStatus::kProcLonger;
      return false;
    }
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

void CompareProcedure(Engine& engine) {
  RunState& state = engine.state;
  state.Status = CompareStatus::kTogether;
  state.ProcLine = 0;
  state.FileLine = 0;
  state.MismatchCount = 0;
  state.EndOfProc = false;
  state.ExtFileName = Join(engine.settings.ExtPath, engine.settings.ProcName, ".PRG");

  if (engine.files.FirstMatchingFile(state.ExtFileName).empty()) {
    state.Status = CompareStatus::kFileMissing;
  } else {
    engine.files.OpenInput(state.ExtFileName, kExtFileChannel);
    Sides sides{engine.files.Reader(kProcFileChannel), engine.files.Reader(kExtFileChannel)};
    while (true) {
      NextProcedureLine(engine, sides);
      if (!NextFileLine(engine, sides)) break;
      if (Equal(state.ProcText, state.FileText)) continue;
      if (state.MismatchCount == 0) report::WriteMismatchHeading(engine.report);
      ++state.MismatchCount;
      if (engine.settings.ShowAll) report::WriteMismatchPair(engine.report, state);
    }
  }
  engine.files.CloseChannels({kExtFileChannel});
}

}  // namespace linevet::compare
