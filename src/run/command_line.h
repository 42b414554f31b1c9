// The only arguments a Linux command is expected to answer: --help and --version.
#pragma once

#include <optional>

namespace linevet::run {

// With --help/-h or --version/-V anywhere among the arguments, writes the usage or the version
// to standard output and returns the exit status (0, or 255 when the write failed); the
// terminal is never touched. Otherwise returns nothing and the dialogue runs: every other
// argument is ignored.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);

}  // namespace linevet::run
