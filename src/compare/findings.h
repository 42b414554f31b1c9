// The findings of a comparison, for a reader that wants to jump to each one: the place in the
// procedure file or the external file, and what was found there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"

namespace linevet::compare {

struct Engine;

enum class FindingKind {
  kDiffers,      // a mismatching pair: both places
  kFileMissing,  // at the PROCEDURE line
  kProcLonger,   // at the first procedure line without a partner
  kProcShorter,  // at the first external line without a partner
};

// Paths are the files as opened, relative to the working directory; views valid for the call.
struct Finding {
  FindingKind kind = FindingKind::kDiffers;
  std::string_view name;
  std::string_view proc_file;
  std::int64_t proc_line = 0;
  std::string_view ext_file;  // empty for kFileMissing
  std::int64_t ext_line = 0;
};

// Takes each finding as it is made, in report order.
class FindingsSink {
 public:
  virtual ~FindingsSink() = default;
  virtual void Add(const Finding& finding) = 0;
};

// "PROCS.PRG:5: B: differs from src/B.PRG:1" and its LF, the form compilers and grep -n write;
// bytes outside 32 to 126 in a name or path as \xHH.
void AppendLocationLine(const Finding& finding, std::string& line);

// The findings of the comparison in hand, for the run's sink if it has one. Made when the
// comparison starts, so that the name and the PROCEDURE line stay known after a handed-over name
// has replaced them.
class ProcedureFindings {
 public:
  explicit ProcedureFindings(const Engine& engine);
  // The pair in hand mismatches.
  void Differs() const {
    if (sink_ != nullptr) Tell(FindingKind::kDiffers);
  }
  // The verdict once Status is decided, before the external file is closed.
  void Verdict() const;

 private:
  void Tell(FindingKind kind) const;

  const Engine& engine_;
  FindingsSink* sink_;
  Text name_;
  std::int64_t procedure_line_ = 0;
};

}  // namespace linevet::compare
