// The option reader over arbitrary argument lists: it never fails, an accepted set holds only
// answers that could have been typed (and a locations file that is not empty) and reads back the
// same, and a usage error is one printable line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "fuzz_check.h"
#include "run/command_line.h"

namespace {

using linevet::Text;
using linevet::run::CommandLine;
using linevet::run::GivenAnswers;

CommandLine Read(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"linevet"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return linevet::run::ReadCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

bool Typeable(const std::optional<Text>& answer) {
  if (!answer) return true;
  if (answer->size() > linevet::run::kMaxAnswerLength) return false;
  for (char c : *answer) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
  }
  return true;
}

bool Printable(std::string_view line) {
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
  }
  return true;
}

bool SameAnswers(const GivenAnswers& a, const GivenAnswers& b) {
  return a.proc_file == b.proc_file && a.proc_name == b.proc_name && a.ext_path == b.ext_path &&
         a.mode == b.mode && a.show_all == b.show_all;
}

// The answers count only when the run goes ahead.
bool Same(const CommandLine& a, const CommandLine& b) {
  if (a.action != b.action || a.error != b.error) return false;
  return a.action != CommandLine::Action::kRun ||
         (SameAnswers(a.answers, b.answers) && a.verdict_status == b.verdict_status &&
          a.locations == b.locations);
}

// The accepted set written out in the long form.
std::vector<std::string> Spelled(const CommandLine& line) {
  std::vector<std::string> arguments;
  const GivenAnswers& a = line.answers;
  if (a.proc_file) arguments.push_back("--file=" + *a.proc_file);
  if (a.proc_name) arguments.push_back("--procedure=" + *a.proc_name);
  if (a.ext_path) arguments.push_back("--directory=" + *a.ext_path);
  if (a.mode) {
    arguments.push_back("--output");
    arguments.push_back(*a.mode == "S" ? "screen" : *a.mode == "P" ? "PRINTER" : "File");
  }
  if (a.show_all) arguments.push_back(*a.show_all == "Y" ? "--all-mismatches" : "--summary");
  if (line.verdict_status) arguments.push_back("--status");
  if (line.locations) arguments.push_back("--locations=" + *line.locations);
  return arguments;
}

}  // namespace

// Input: the arguments, separated by byte 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  const CommandLine line = Read(arguments);
  // Reading again gives the same: nothing is left over from the last reading.
  FUZZ_CHECK(Same(Read(arguments), line));

  switch (line.action) {
    case CommandLine::Action::kRun: {
      const GivenAnswers& a = line.answers;
      FUZZ_CHECK(line.error.empty());
      FUZZ_CHECK(Typeable(a.proc_file) && Typeable(a.proc_name) && Typeable(a.ext_path));
      FUZZ_CHECK(!a.mode || *a.mode == "S" || *a.mode == "P" || *a.mode == "F");
      FUZZ_CHECK(!a.show_all || *a.show_all == "Y" || *a.show_all == "N");
      FUZZ_CHECK(!line.locations || !line.locations->empty());
      // Written out again, the set reads back the same.
      FUZZ_CHECK(Same(Read(Spelled(line)), line));
      break;
    }
    case CommandLine::Action::kUsageError:
      FUZZ_CHECK(line.error.starts_with("linevet: "));
      FUZZ_CHECK(line.error.ends_with("; see 'linevet --help'"));
      FUZZ_CHECK(Printable(line.error));
      break;
    case CommandLine::Action::kHelp:
    case CommandLine::Action::kVersion:
      FUZZ_CHECK(line.error.empty());
      break;
  }

  // A flag in front changes only its own answer, whatever follows it.
  std::vector<std::string> flagged = arguments;
  flagged.insert(flagged.begin(), "-s");
  CommandLine expected = line;
  if (expected.action == CommandLine::Action::kRun && !expected.answers.show_all) {
    expected.answers.show_all = Text("N");
  }
  FUZZ_CHECK(Same(Read(flagged), expected));

  // What follows "--" is never read.
  std::vector<std::string> ended = arguments;
  ended.insert(ended.end(), {"--", "--frobnicate", "-f"});
  const CommandLine after = Read(ended);
  const bool open_value = line.action == CommandLine::Action::kUsageError &&
                          line.error.find("needs a value") != std::string::npos;
  FUZZ_CHECK(open_value || Same(after, line));
  return 0;
}
