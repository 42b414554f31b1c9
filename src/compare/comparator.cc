#include "compare/comparator.h"

#include <string_view>

#include "compare/findings.h"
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

// False at the end of the channel; otherwise the next line, trimmed.
bool ReadTrimmed(InputChannel& channel, std::string_view& line) {
  if (channel.AtEnd()) return false;
  line = channel.NextTrimmedLine();
  return true;
}

bool Significant(std::string_view line) { return !line.empty() && line.front() != '*'; }

// Reads on to the next significant procedure line; sets EndOfProc at the next PROCEDURE line
// (upper case only: a lower-case one inside a body is an ordinary line) or at the file's end.
void NextProcedureLine(Engine& engine, Sides& sides) {
  RunState& state = engine.state;
  while (true) {
    if (!ReadTrimmed(sides.proc, sides.proc_line)) {
      state.EndOfProc = true;
      state.EndOfProcFile = true;
      return;
    }
    ++state.ProcFileLine;
    ++state.ProcLine;
    if (!Significant(sides.proc_line)) continue;
    if (sides.proc_line.starts_with(kProcedureKeyword)) {
      state.EndOfProc = true;
      state.ProcText.assign(sides.proc_line);
      engine.settings.ProcName.assign(sides.proc_line.substr(kProcedureKeyword.size()));
    }
    return;
  }
}

// Reads on to the next significant external line; false when the comparison is decided.
bool NextFileLine(Engine& engine, Sides& sides) {
  RunState& state = engine.state;
  while (true) {
    if (!ReadTrimmed(sides.file, sides.file_line)) {
      if (!state.EndOfProc) state.Status = CompareStatus::kProcLonger;
      return false;
    }
    ++state.FileLine;
    if (!Significant(sides.file_line)) continue;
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
  JoinInto(state.ExtFileName, engine.settings.ExtPath, engine.settings.ProcName, ".PRG");
  const ProcedureFindings findings(engine);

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
      findings.Differs();
      if (state.MismatchCount == 0) report::WriteMismatchHeading(engine.report);
      ++state.MismatchCount;
      if (engine.settings.ShowAll) {
        report::WriteMismatchPair(engine.report, state.ProcLine, sides.proc_line, state.FileLine,
                                  sides.file_line);
      }
    }
  }
  findings.Verdict();
  engine.files.CloseChannels({kExtFileChannel});
}

}  // namespace linevet::compare
