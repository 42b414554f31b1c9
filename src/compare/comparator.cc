#include "compare/comparator.h"

#include <cstdint>
#include <string_view>

#include "report/report_layout.h"

namespace linevet::compare {
namespace {

// The two channels of one comparison, looked up once for it, and the lines in hand: trimmed
// views into each channel's reading, valid until that channel is read again.
struct Sides {
  InputChannel& proc;
  InputChannel& file;
  std::string_view proc_line;
  std::string_view file_line;
};

// Reads on to the next significant procedure line (neither empty nor a comment); sets EndOfProc
// at the next PROCEDURE line (upper case only: a lower-case one inside a body is an ordinary
// line) or at the file's end.
void NextProcedureLine(Engine& engine, Sides& sides) {
  RunState& state = engine.state;
  const std::int64_t before = state.ProcFileLine;
  const bool found = sides.proc.NextSignificantLine(sides.proc_line, state.ProcFileLine);
  state.ProcLine += state.ProcFileLine - before;
  if (!found) {
    state.EndOfProc = true;
    state.EndOfProcFile = true;
  } else if (sides.proc_line.front() == 'P' && sides.proc_line.starts_with(kProcedureKeyword)) {
    state.EndOfProc = true;
    state.ProcText.assign(sides.proc_line);
    engine.settings.ProcName.assign(sides.proc_line.substr(kProcedureKeyword.size()));
  }
}

// Reads on to the next significant external line; false when the comparison is decided.
bool NextFileLine(Engine& engine, Sides& sides) {
  RunState& state = engine.state;
  if (!sides.file.NextSignificantLine(sides.file_line, state.FileLine)) {
    if (!state.EndOfProc) state.Status = CompareStatus::kProcLonger;
    return false;
  }
  if (state.EndOfProc) {
    state.Status = CompareStatus::kProcShorter;
    return false;
  }
  return true;
}

}  // namespace

void CompareProcedure(Engine& engine) {
  RunState& state = engine.state;
  state.Status = CompareStatus::kTogether;
  state.ProcLine = 0;
  state.FileLine = 0;
  state.MismatchCount = 0;
  state.EndOfProc = false;
  JoinInto(state.ExtFileName, engine.settings.ExtPath, engine.settings.ProcName, ".PRG");

  if (engine.files.FirstMatchingFile(state.ExtFileName).empty()) {
    state.Status = CompareStatus::kFileMissing;
  } else {
    engine.files.OpenInput(state.ExtFileName, kExtFileChannel);
    Sides sides{
        engine.files.Reader(kProcFileChannel), engine.files.Reader(kExtFileChannel), {}, {}};
    while (true) {
      NextProcedureLine(engine, sides);
      if (!NextFileLine(engine, sides)) break;
      // Compared where they were read; only a pair the report lists is copied.
      if (Equal(sides.proc_line, sides.file_line)) continue;
      if (state.MismatchCount == 0) report::WriteMismatchHeading(engine.report);
      ++state.MismatchCount;
      if (engine.settings.ShowAll) {
        report::WriteMismatchPair(engine.report, state.ProcLine, sides.proc_line, state.FileLine,
                                  sides.file_line);
      }
    }
  }
  engine.files.CloseChannels({kExtFileChannel});
}

}  // namespace linevet::compare
