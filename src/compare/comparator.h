// Compares one procedure of the procedure file with its external file.
#pragma once

#include "compare/engine.h"

namespace linevet::compare {

// Channel 1 stands after the procedure's PROCEDURE line and its per-procedure line is open.
// Leaves Status and MismatchCount; when the procedure ended at the next PROCEDURE line, that line
// is consumed and its name is in ProcName.
void CompareProcedure(Engine& engine);

}  // namespace linevet::compare
