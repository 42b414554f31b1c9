// A program run to its end with no terminal, as the tests that give every answer run it: standard
// input from a file of its own, what it writes and how it ended collected.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace linevet::testing {

struct Ended {
  // As a shell gives it (128 + N after signal N); -1 when it was killed at the deadline.
  int exit_code = -1;
  std::string output;  // standard output, unless the command sent it elsewhere
  std::string errors;
};

// program started in directory with the arguments, input its standard input.
Command CommandIn(const std::string& directory, std::string program,
                  std::vector<std::string> arguments, std::string input = {});
// The same for the built linevet.
Command LinevetIn(const std::string& directory, std::vector<std::string> arguments,
                  std::string input = {});

Ended RunToEnd(const Command& command);

}  // namespace linevet::testing
