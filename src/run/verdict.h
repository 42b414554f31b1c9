// The exit status that tells a script the verdict, as diff and cmp tell theirs.
#pragma once

#include "compare/run_records.h"

namespace linevet::run {

inline constexpr int kAllMatched = 0;
inline constexpr int kSomeDiffer = 1;
inline constexpr int kNoneCompared = 2;

// From the exit code of a finished run: a run-time error stop keeps its 255; otherwise
// kAllMatched, kSomeDiffer, or kNoneCompared when no procedure was compared with a file (none
// written, or every file missing: a wrong path is trouble, not a verdict).
int VerdictStatus(int exit_code, const compare::RunState& state);

}  // namespace linevet::run
