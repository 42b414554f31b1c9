// The answers given as options, run through the built program: the same bytes as the same answers
// typed, and the verdict in the exit status with --status.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"
#include "support/child_process.h"
#include "support/expected_output.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string output;
  std::string errors;
  std::string list;  // LINEVET.LST, empty when there is none
  bool list_exists = false;
};

class OptionsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(LINEVET_DEMO, dir_.path(), fs::copy_options::recursive);
    // A procedure whose name is too long for a file name stops the run with "Bad file name".
    dir_.Write("LONG.PRG", "PROCEDURE NINECHARS\r\nA = 1\r\n");
  }

  // No terminal; the input comes from a file, the output goes to one.
  Outcome Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    fs::remove(dir_ / "LINEVET.LST");
    Command command;
    command.program = LINEVET_BINARY;
    command.arguments = arguments;
    command.working_directory = dir_.path();
    command.input = input;
    command.input_from_file = true;
    command.output_file = "stdout.out";
    const ProgramRun run = RunCommand(command);
    Outcome outcome;
    if (run.finished) {
      outcome.exit_code =
          WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
    }
    outcome.output = ReadWholeFile(dir_ / "stdout.out");
    outcome.errors = run.errors;
    outcome.list_exists = fs::exists(dir_ / "LINEVET.LST");
    outcome.list = ReadWholeFile(dir_ / "LINEVET.LST");
    return outcome;
  }

  TempDirectory dir_{"options"};
};

// The options that answer each question, and what a person types for the same answer.
struct Answer {
  std::vector<std::string> options;
  std::string typed;
};

struct Answers {
  const char* name;
  std::vector<Answer> answers;  // up to five, in the order of the questions
};

const std::vector<Answers>& AnswerSets() {
  static const std::vector<Answers> sets = {
      {"every procedure to the list file with pairs",
       {{{"-f", "demo"}, "demo"},
        {{"--procedure=all"}, "all"},
        {{"-d", "c:\\src"}, "c:\\src"},
        {{"--output", "FILE"}, "F"},
        {{"-a"}, "Y"}}},
      {"one procedure on the screen",
       {{{"--file", "  demo.prg "}, "  demo.prg "},
        {{"-pcalc"}, "calc"},
        {{"--directory=src/"}, "src/"},
        {{"-o", "Screen"}, "S"},
        {{"--summary"}, "N"}}},
      {"every procedure on the screen with pairs",
       {{{"-f", "demo"}, "demo"},
        {{"-p", ""}, ""},
        {{"-d", "src"}, "src"},
        {{"-o", "screen"}, "S"},
        {{"--all-mismatches"}, "Y"}}},
      {"a procedure not in the file",
       {{{"-f", "demo"}, "demo"},
        {{"-p", "nosuch"}, "nosuch"},
        {{"-d", "src"}, "src"},
        {{"-o", "file"}, "F"},
        {{"-s"}, "N"}}},
      {"procedure file not found",
       {{{"-f", "nofile"}, "nofile"},
        {{"-p", "all"}, "all"},
        {{"-d", "src"}, "src"},
        {{"-o", "file"}, "F"},
        {{"-a"}, "Y"}}},
      {"an empty first answer", {{{"-f", "   "}, "   "}}},
      {"a run-time error: a name too long for a file",
       {{{"-f", "long"}, "long"},
        {{"-p", "all"}, "all"},
        {{"-d", "src"}, "src"},
        {{"-o", "file"}, "F"},
        {{"-a"}, "Y"}}},
  };
  return sets;
}

void ExpectSame(const Outcome& given, const Outcome& typed, const std::string& what) {
  EXPECT_EQ(given.exit_code, typed.exit_code) << what;
  EXPECT_EQ(given.output, typed.output) << what;
  EXPECT_EQ(given.list_exists, typed.list_exists) << what;
  EXPECT_EQ(given.list, typed.list) << what;
  EXPECT_EQ(given.errors, "") << what;
}

TEST_F(OptionsRun, OptionsGiveWhatTheSameAnswersTypedGive) {
  for (const Answers& set : AnswerSets()) {
    std::string typed;
    std::vector<std::string> options;
    for (const Answer& answer : set.answers) {
      typed += answer.typed + "\r\n";
      options.insert(options.end(), answer.options.begin(), answer.options.end());
    }
    const Outcome by_keys = Run({}, typed);
    EXPECT_NE(by_keys.exit_code, -1) << set.name;
    ExpectSame(Run(options), by_keys, set.name);
    // Options for every other question, the rest read from standard input.
    for (std::size_t first : {0u, 1u}) {
      std::vector<std::string> some;
      std::string rest;
      for (std::size_t i = 0; i < set.answers.size(); ++i) {
        const Answer& answer = set.answers[i];
        if (i % 2 == first) {
          some.insert(some.end(), answer.options.begin(), answer.options.end());
        } else {
          rest += answer.typed + "\r\n";
        }
      }
      ExpectSame(Run(some, rest), by_keys,
                 std::string(set.name) + ", options from question " + std::to_string(first + 1));
    }
  }
}

TEST_F(OptionsRun, StatusTellsTheVerdict) {
  // Every procedure of this file matches its file.
  dir_.Write("GOOD.PRG", "PROCEDURE ONE\r\nA = 1\r\nPROCEDURE TWO\r\n* note\r\nB = 2\r\n");
  dir_.Write("good/ONE.PRG", "A = 1\r\n");
  dir_.Write("good/TWO.PRG", "  B = 2\r\n\r\n");
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"-f", "good", "-p", "all", "-d", "good"}, 0},
      {{"-f", "demo", "-p", "opendb", "-d", "src"}, 0},
      {{"-f", "demo", "-p", "calc", "-d", "src"}, 1},      // mismatching
      {{"-f", "demo", "-p", "saverec", "-d", "src"}, 1},   // shorter
      {{"-f", "demo", "-p", "printrpt", "-d", "src"}, 1},  // longer
      {{"-f", "demo", "-p", "help", "-d", "src"}, 1},      // its file not found
      {{"-f", "demo", "-p", "all", "-d", "src"}, 1},
      {{"-f", "nofile", "-p", "all", "-d", "src"}, 2},
      {{"-f", "demo", "-p", "nosuch", "-d", "src"}, 2},
      {{"-f", ""}, 2},
      {{"-f", "long", "-p", "all", "-d", "src"}, 255},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"screen", "file"}) {
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"-o", mode, "-s", "--status"});
      const std::string what = ::testing::PrintToString(arguments);
      const Outcome with_status = Run(arguments);
      EXPECT_EQ(with_status.exit_code, c.status) << what << "\n" << with_status.output;
      // The status changes nothing that is written.
      arguments.pop_back();
      const Outcome without = Run(arguments);
      EXPECT_EQ(without.exit_code, c.status == 255 ? 255 : 0) << what;
      EXPECT_EQ(with_status.output, without.output) << what;
      EXPECT_EQ(with_status.list, without.list) << what;
    }
  }
}

// A standard output that takes no byte stops the run where the same answers typed stop it: at the
// first prompt written out, before LINEVET.LST is cut or a printer job started.
TEST_F(OptionsRun, AFailingStandardOutputStopsTheRunBeforeTheList) {
  const std::vector<std::string> all = {"-f", "demo", "-p", "all", "-d", "src", "-o", "file", "-a"};
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string typed;
  } runs[] = {
      {"typed", {}, "demo\r\nall\r\nsrc\r\nF\r\nY\r\n"},
      {"given", all, ""},
      {"given but the last", {"-f", "demo", "-p", "all", "-d", "src", "-o", "file"}, "Y\r\n"},
  };
  for (const auto& run : runs) {
    dir_.Write("LINEVET.LST", "the list of the last run\r\n");
    Command command;
    command.program = LINEVET_BINARY;
    command.arguments = run.arguments;
    command.working_directory = dir_.path();
    command.input = run.typed;
    command.input_from_file = true;
    command.output_file = "/dev/full";
    const ProgramRun ended = RunCommand(command);
    ASSERT_TRUE(ended.finished) << run.what;
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 255) << run.what;
    EXPECT_EQ(ReadWholeFile(dir_ / "LINEVET.LST"), "the list of the last run\r\n") << run.what;
  }
}

// A person at a terminal who gave every answer is asked nothing: the screen is the one the same
// answers typed leave, and the terminal is left as it was found.
TEST(OptionsOnTerminal, AllFiveGivenAskNothing) {
  TempDirectory dir("options-pty");
  fs::copy(LINEVET_DEMO, dir.path(), fs::copy_options::recursive);
  Launch launch;
  launch.program = LINEVET_BINARY;
  launch.working_directory = dir.path();
  const std::vector<std::string> answers = {"demo", "calc", "c:\\src", "S", "Y"};

  PtySession typed(launch);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(typed.WaitForText(8 + static_cast<int>(i), kPrompts[i]));
    ASSERT_TRUE(typed.WaitForKeyInput());
    typed.Type(answers[i] + "\r");
  }
  ASSERT_TRUE(typed.WaitForExit());

  launch.arguments = {"-f",      "demo", "-p",     "calc", "-d",
                      "c:\\src", "-o",   "screen", "-a",   "--status"};
  PtySession given(launch);
  ASSERT_TRUE(given.WaitForExit());
  EXPECT_TRUE(WIFEXITED(given.Status())) << given.Status();
  EXPECT_EQ(WEXITSTATUS(given.Status()), 1);
  EXPECT_EQ(ModesText(given.Modes()), ModesText(given.ModesAtStart()));
  EXPECT_TRUE(given.CursorVisible());
  EXPECT_EQ(given.Bells(), 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(given.Row(row), typed.Row(row)) << "row " << row;
  EXPECT_EQ(given.CursorRow(), typed.CursorRow());
  EXPECT_EQ(given.CursorColumn(), typed.CursorColumn());
  // The final line end scrolled the screen by one.
  EXPECT_EQ(given.Row(11), std::string(kPrompts[4]) + "Y" + std::string(45, ' '));
  EXPECT_EQ(given.Row(13), "Line    41:  Proc CALC     mismatches:" + std::string(42, ' '));
}

}  // namespace
}  // namespace linevet::testing
