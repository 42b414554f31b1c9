// The answers given as options, run through the built program: the same bytes as the same answers
// typed, and the verdict in the exit status with --status.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "run_to_end.h"
#include "support/child_process.h"
#include "support/expected_output.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome : Ended {
  explicit Outcome(Ended ended) : Ended(std::move(ended)) {}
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

  // No terminal; the input comes from a file, the output goes to one outside the directories
  // the run sees. Started in `from` (the demo's directory unless told), LINEVET.LST looked for
  // in the demo's.
  Outcome Run(const std::vector<std::string>& arguments, const std::string& input = "",
              const std::string& from = "") {
    fs::remove(dir_ / "LINEVET.LST");
    Command command = LinevetIn(from.empty() ? dir_.path() : from, arguments, input);
    command.output_file = out_ / "stdout.out";
    Outcome outcome(RunToEnd(command));
    outcome.output = ReadWholeFile(out_ / "stdout.out");
    outcome.list_exists = fs::exists(dir_ / "LINEVET.LST");
    outcome.list = ReadWholeFile(dir_ / "LINEVET.LST");
    return outcome;
  }

  TempDirectory dir_{"options"};
  TempDirectory out_{"options-out"};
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
  EXPECT_EQ(given.errors, typed.errors) << what;
  EXPECT_EQ(given.errors, ErrorLineFor(given.output)) << what;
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
  // ONE's file is there, NONE's is not.
  dir_.Write("HALF.PRG", "PROCEDURE ONE\r\nA = 1\r\nPROCEDURE NONE\r\nX = 0\r\n");
  const std::string absolute = dir_ / "good";
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"-f", "good", "-p", "all", "-d", "good"}, 0},
      {{"-f", "demo", "-p", "opendb", "-d", "src"}, 0},
      {{"-f", "demo", "-p", "calc", "-d", "src"}, 1},      // mismatching
      {{"-f", "demo", "-p", "saverec", "-d", "src"}, 1},   // shorter
      {{"-f", "demo", "-p", "printrpt", "-d", "src"}, 1},  // longer
      {{"-f", "demo", "-p", "all", "-d", "src"}, 1},
      {{"-f", "half", "-p", "all", "-d", "good"}, 1},  // one of two files not found
      {{"-f", "half", "-p", "one", "-d", "good"}, 0},
      // No procedure's file found: a wrong path is trouble, not a verdict.
      {{"-f", "demo", "-p", "help", "-d", "src"}, 2},
      {{"-f", "half", "-p", "none", "-d", "good"}, 2},
      {{"-f", "demo", "-p", "all", "-d", "nosuchdir"}, 2},
      {{"-f", "half", "-p", "all", "-d", absolute}, 2},  // a place on drive C:
      {{"-f", "half", "-p", "all", "-d", "~/good"}, 2},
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

// -C DIR is the same run as one started in DIR: absolute, relative, or one -C from another.
TEST_F(OptionsRun, ChdirIsTheSameRunAsOneStartedThere) {
  TempDirectory start("options-start");
  const std::string relative = fs::relative(dir_.path(), start.path()).string();
  const std::vector<std::vector<std::string>> ways = {
      {"-C", dir_.path()},
      {"--chdir=" + relative},
      {"-C", "/", "-C", dir_.path().substr(1)},
  };
  const std::vector<std::vector<std::string>> runs = {
      {"-f", "demo", "-p", "all", "-d", "src", "-o", "file", "-a"},
      {"-f", "demo", "-p", "calc", "-d", "c:\\src", "-o", "screen", "-a", "--status"},
      {"-f", "nofile", "-p", "all", "-d", "src", "-o", "file", "-s"},
      {"-f", "long", "-p", "all", "-d", "src", "-o", "file", "-a"},  // a run-time error
      {"-f", "demo", "-p", "all", "-d", "src"},                      // the rest typed
  };
  for (const auto& run : runs) {
    const std::string typed = run.size() < 8 ? "file\r\ny\r\n" : "";
    const Outcome there = Run(run, typed);
    for (const auto& way : ways) {
      std::vector<std::string> arguments = way;
      arguments.insert(arguments.end(), run.begin(), run.end());
      const std::string what = ::testing::PrintToString(arguments);
      ExpectSame(Run(arguments, typed, start.path()), there, what);
      EXPECT_TRUE(fs::is_empty(start.path())) << what;
    }
  }
}

// What the run refuses before it starts: one line on standard error, exit status 2, nothing
// written or created anywhere.
TEST_F(OptionsRun, RefusedCommandLinesTouchNothing) {
  TempDirectory start("options-start");
  const std::string missing = dir_ / "nosuch";
  const std::string file = dir_ / "DEMO.PRG";
  const std::string usage = "; see 'linevet --help'\n";
  const std::string output = "linevet: -o/--output takes screen, printer or file" + usage;
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"-C", missing},
       "linevet: -C/--chdir: cannot enter '" + missing + "': No such file or directory\n"},
      {{"--chdir=nosuch"},
       "linevet: -C/--chdir: cannot enter 'nosuch': No such file or directory\n"},
      {{"-C", file}, "linevet: -C/--chdir: cannot enter '" + file + "': Not a directory\n"},
      {{"-C", dir_.path(), "-C", "DEMO.PRG"},
       "linevet: -C/--chdir: cannot enter 'DEMO.PRG': Not a directory\n"},
      // A usage error anywhere: no directory is entered.
      {{"-C", missing, "--frob"}, "linevet: unknown option '--frob'" + usage},
      {{"--s"}, "linevet: ambiguous option '--s' (--status, --summary)" + usage},
      {{"-o", ""}, output},
      {{"-o", "x"}, output},
      {{"-o", "sf"}, output},
      {{"--output=screens"}, output},
      {{"-o", " file"}, output},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"-f", "demo", "-p", "all", "-d", "src", "-a"};
    if (c.arguments.front() != "-o" && !c.arguments.front().starts_with("--output")) {
      arguments.insert(arguments.end(), {"-o", "file"});
    }
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::string what = ::testing::PrintToString(arguments);
    const Outcome refused = Run(arguments, "", start.path());
    EXPECT_EQ(refused.exit_code, 2) << what;
    EXPECT_EQ(refused.errors, c.error) << what;
    EXPECT_EQ(refused.output, "") << what;
    EXPECT_FALSE(refused.list_exists) << what;
    EXPECT_TRUE(fs::is_empty(start.path())) << what;
  }
}

// Any start of a destination's name, in any case, is its first letter typed.
TEST_F(OptionsRun, OutputTakesAnyStartOfADestination) {
  for (const char* value : {"s", "SC", "scr", "Screen", "SCREEN", "f", "Fi", "fIL", "file"}) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    const Outcome typed = Run({}, std::string("demo\r\ncalc\r\nsrc\r\n") + letter + "\r\nY\r\n");
    ExpectSame(Run({"-f", "demo", "-p", "calc", "-d", "src", "-o", value, "-a"}), typed, value);
    EXPECT_EQ(typed.list_exists, letter == 'F') << value;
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
    Command command = LinevetIn(dir_.path(), run.arguments, run.typed);
    command.output_file = "/dev/full";
    EXPECT_EQ(RunToEnd(command).exit_code, 255) << run.what;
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

// Every answer given and standard output a file: no key can be needed, so the terminal on
// standard input is left as a script leaves it, whether the run ends normally, stops with an
// error or is refused (standard error, on the terminal here, then gets its one line).
TEST(OptionsOnTerminal, EveryAnswerGivenWithOutputToAFileLeavesTheTerminalAlone) {
  TempDirectory dir("options-pty");
  fs::copy(LINEVET_DEMO, dir.path(), fs::copy_options::recursive);
  dir.Write("LONG.PRG", "PROCEDURE NINECHARS\r\nA = 1\r\n");
  TempDirectory out("options-pty-out");
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{"-f", "demo", "-p", "all", "-d", "src", "-o", "file", "-a"}, 0},
      {{"-f", "demo", "-p", "all", "-d", "src", "-o", "screen", "-s", "--status"}, 1},
      {{"-f", "long", "-p", "all", "-d", "src", "-o", "file", "-a"}, 255},
      {{"-f", "long", "-p", "all", "-d", "src", "-o", "s", "-a"}, 255},
      {{"-C", "nosuch", "-f", "demo", "-p", "all", "-d", "src", "-o", "file", "-a"}, 2},
  };
  for (const auto& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    Launch launch;
    launch.program = LINEVET_BINARY;
    launch.working_directory = dir.path();
    launch.arguments = c.arguments;
    launch.output_file = out / "out";
    PtySession session(launch);
    ASSERT_TRUE(session.WaitForExit()) << what;
    session.Settle(std::chrono::milliseconds(50));
    EXPECT_TRUE(WIFEXITED(session.Status())) << what;
    EXPECT_EQ(WEXITSTATUS(session.Status()), c.status) << what;
    // Nothing reaches it but a line on standard error: the usage error's, or the run-time
    // error's, whose report went to the redirected output.
    std::string errors = session.Output();
    if (c.status == 255 && errors.ends_with("\r\n")) errors.replace(errors.size() - 2, 2, "\n");
    if (c.status == 255) {
      EXPECT_TRUE(IsErrorLine(errors, "Bad file name")) << what << ": " << errors;
    } else {
      EXPECT_EQ(errors,
                c.status == 2
                    ? "linevet: -C/--chdir: cannot enter 'nosuch': No such file or directory\r\n"
                    : "")
          << what;
    }
    EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart())) << what;
    if (c.status != 2) {
      EXPECT_TRUE(ReadWholeFile(out / "out").starts_with(std::string(28, ' ') + "*****  LINEVET"))
          << what;
    }
  }
}

}  // namespace
}  // namespace linevet::testing
