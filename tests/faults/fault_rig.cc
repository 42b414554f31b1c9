/*
 * Starts the built program for the fault tests and turns what it leaves behind into values that
 * are easy to compare. The run functions share one command from BinaryIn, adjust its limit or
 * output, and hand it to RunCommand. Checksums is taken before and after a run to show changed
 * files, and IsReportLine judges what follows the dialogue in the output.
 */
#include "fault_rig.h"

#include <filesystem>
#include <regex>

namespace linevet::testing {

std::map<std::string, std::uint64_t> Checksums(const TempDirectory& directory) {
  std::map<std::string, std::uint64_t> sums;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    sums[name] = Checksum(*directory.Read(name));
  }
  return sums;
}

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  // The byte must be unsigned: a signed 0x80 would be sign-extended and flip the upper 56 bits
  // too. The multiplication wraps modulo 2^64, as the hash intends.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

namespace {

// The built program in the directory, the answers on its standard input.
Command BinaryIn(const std::string& directory, std::string_view answers,
                 std::chrono::milliseconds limit) {
  Command command;
  command.program = LINEVET_BINARY;
  command.working_directory = directory;
  command.input = answers;
  command.input_from_file = true;
  command.deadline = limit;
  return command;
}

}  // namespace

ProgramRun RunBinary(const std::string& directory, std::string_view answers, rlim_t file_size_limit,
                     std::chrono::milliseconds limit) {
  Command command = BinaryIn(directory, answers, limit);
  command.file_size_limit = file_size_limit;
  return RunCommand(command);
}

int RunBinaryWritingInto(const std::string& directory, std::string_view answers,
                         const std::string& output_name, std::chrono::milliseconds limit) {
  Command command = BinaryIn(directory, answers, limit);
  command.output_file = output_name;
  command.append_output = true;
  const ProgramRun run = RunCommand(command);
  // A real wait status is not negative, so -1 cannot be confused with one.
  return run.finished ? run.status : -1;
}

int RunBinaryOn(const std::string& directory, std::string_view answers, int output_fd, int error_fd,
                std::chrono::milliseconds limit) {
  Command command = BinaryIn(directory, answers, limit);
  command.output_fd = output_fd;
  command.error_fd = error_fd;
  const ProgramRun run = RunCommand(command);
  return run.finished ? run.status : -1;
}

bool IsReportLine(std::string_view bytes, std::string_view message) {
  static const std::regex kAddress(" in module LINEVET  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  if (!bytes.starts_with("\r\n")) return false;
  bytes.remove_prefix(2);
  // Compared literally, outside the pattern, so that a message may hold characters special to a
  // regular expression.
  if (!bytes.starts_with(message)) return false;
  bytes.remove_prefix(message.size());
  // regex_match must consume all that remains, so any byte after the final CR LF makes the answer
  // false.
  return std::regex_match(bytes.begin(), bytes.end(), kAddress);
}

std::string Answers(const std::vector<std::string>& answers) {
  std::string input;
  // An empty answer still adds its CR LF, as pressing Enter alone would: "F" and "" give
  // "F\r\n\r\n".
  for (const std::string& answer : answers) input += answer + "\r\n";
  return input;
}

}  // namespace linevet::testing
