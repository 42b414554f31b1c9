// Walks the procedure file and compares the selected procedures.
#pragma once

#include "compare/engine.h"

namespace linevet::compare {

// Compares the first procedure named ProcName, or writes "Procedure not found in file".
void ScanSingle(Engine& engine);

// Compares every procedure of the procedure file in turn.
void ScanAll(Engine& engine);

}  // namespace linevet::compare
