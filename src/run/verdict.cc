/*
 * Picks a finished run's status from its exit code and counts.
 */
#include "run/verdict.h"

namespace linevet::run {

int VerdictStatus(int exit_code, const compare::RunState& state) {
  if (exit_code != 0) return exit_code;
  // Comes first, as 0 matched of 0 compared would pass for kAllMatched.
  if (state.FilesFound == 0) return kNoneCompared;
  return state.ProcsMatched == state.ProcsCompared ? kAllMatched : kSomeDiffer;
}

}  // namespace linevet::run
