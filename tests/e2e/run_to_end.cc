#include "run_to_end.h"

#include <sys/wait.h>

#include <utility>

namespace linevet::testing {

Command CommandIn(const std::string& directory, std::string program,
                  std::vector<std::string> arguments, std::string input) {
  Command command;
  command.program = std::move(program);
  command.arguments = std::move(arguments);
  command.working_directory = directory;
  command.input = std::move(input);
  command.input_from_file = true;
  return command;
}

Command LinevetIn(const std::string& directory, std::vector<std::string> arguments,
                  std::string input) {
  return CommandIn(directory, LINEVET_BINARY, std::move(arguments), std::move(input));
}

Ended RunToEnd(const Command& command) {
  ProgramRun run = RunCommand(command);
  Ended ended;
  if (run.finished) {
    ended.exit_code = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
  }
  ended.output = std::move(run.output);
  ended.errors = std::move(run.errors);
  return ended;
}

}  // namespace linevet::testing
