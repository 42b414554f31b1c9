// The two run-wide records and their enumerations.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace linevet {

enum class OutputMode : std::uint8_t { kScreen = 0, kPrinter = 1, kFile = 2 };

enum class CompareStatus : std::uint8_t {
  kTogether = 0,
  kProcShorter = 2,
  kProcLonger = 3,
  kFileMissing = 4,
};

struct RunSettings {
  Text ProcFileName;
  Text ProcName;
  Text ExtPath;
  OutputMode Mode = OutputMode::kScreen;
  bool ShowAll = false;
};

// Counters are 64-bit so that files of more than 32,767 lines keep true line numbers.
struct RunState {
  std::int64_t ProcFileLine = 0;
  std::int64_t ProcLine = 0;
  std::int64_t FileLine = 0;
  std::int64_t MismatchCount = 0;
  bool EndOfProc = false;
  bool EndOfProcFile = false;
  CompareStatus Status = CompareStatus::kTogether;
  Text ProcText;
  Text FileText;
  Text ExtFileName;
  // Procedures whose verdict is written, and those of them that match their file.
  std::int64_t ProcsCompared = 0;
  std::int64_t ProcsMatched = 0;
};

}  // namespace linevet
