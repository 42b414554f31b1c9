// Answers given in advance show exactly as the same answers typed: on the screen, on standard
// output and in the report, in every way the console can be used, a wrapping answer included.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/main_flow.h"
#include "support/in_memory_rig.h"

namespace linevet::run {
namespace {

struct Console {
  const char* name;
  bool input_redirected;
  bool output_redirected;
  int columns;
};

// All that two runs are compared by. The list is optional so that a run without a report file
// differs from one that left an empty file.
struct Result {
  int exit_code = -1;
  std::vector<std::string> rows;
  int cursor_row = 0;
  int cursor_column = 0;
  std::string output;
  std::optional<std::string> list;
  std::string printed;
};

// The five answers; those marked given come as options, the others are typed in order.
Result RunWith(const Console& console, const std::vector<std::string>& answers,
               const std::vector<bool>& given) {
  std::string typed;
  GivenAnswers options;
  // This order must be that of the answers, since one index serves both.
  std::optional<Text>* fields[] = {&options.proc_file, &options.proc_name, &options.ext_path,
                                   &options.mode, &options.show_all};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // An empty answer still counts as given: the optional then holds an empty string, and no line
    // is typed for it.
    if (given[i]) {
      *fields[i] = answers[i];
    } else {
      typed += answers[i] + "\r\n";
    }
  }
  // The typed lines have one way in: standard input when it is redirected, otherwise the
  // terminal's keyboard.
  testing::InMemoryRig rig(console.input_redirected, console.output_redirected,
                           console.input_redirected ? typed : "",
                           testing::InMemoryTerminal(25, console.columns));
  if (!console.input_redirected) rig.terminal.Type(typed);
  // ONE differs from its external file in the value of A, and TWO has no file, so the report has
  // more to show than a match.
  rig.disk.AddFile("/c/PROCS.PRG", "PROCEDURE ONE\r\nA = 1\r\nPROCEDURE TWO\r\nB = 2\r\n");
  rig.disk.AddFile("/c/lib/one.prg", "A = 2\r\n");

  Result result;
  result.exit_code = rig.Run(options);
  for (int row = 1; row <= 25; ++row) result.rows.push_back(rig.terminal.Row(row));
  result.cursor_row = rig.terminal.CursorRow();
  result.cursor_column = rig.terminal.CursorColumn();
  result.output = rig.streams.Written();
  result.list = rig.disk.FileBytes("/c/LINEVET.LST");
  result.printed = rig.printer.Record().bytes;
  return result;
}

TEST(GivenAnswersTest, ShowAsTyped) {
  const Console consoles[] = {
      {"terminal", false, false, 80},
      {"narrow terminal", false, false, 40},
      {"input redirected", true, false, 80},
      {"output redirected", false, true, 80},
      {"script", true, true, 80},
  };
  // Longer than one row of 80 columns and than two rows of 40, so the answer wraps on both
  // terminals.
  const std::string wrapping(100, 'w');
  const std::vector<std::vector<std::string>> answer_sets = {
      {"procs", "", "lib", "S", "Y"},
      {"  procs ", "one", "lib\\", "F", "N"},
      {"procs", wrapping, "lib", "P", "Y"},
      {"procs.prg", "all", std::string(46, 'd'), "S", "N"},
      {"", "", "", "", ""},
  };
  // The second and third splits are opposites, so each answer is given in one and typed in the
  // other, and the change between the two ways is met in both directions.
  const std::vector<std::vector<bool>> splits = {
      {true, true, true, true, true},
      {true, false, true, false, true},
      {false, true, false, true, false},
  };
  for (const Console& console : consoles) {
    for (const auto& answers : answer_sets) {
      // Typing all five answers sets the standard for this console and set. It runs once, and the
      // three splits are held against it.
      const Result typed = RunWith(console, answers, std::vector<bool>(5, false));
      for (const auto& given : splits) {
        const Result shown = RunWith(console, answers, given);
        const std::string what = std::string(console.name) + " " +
                                 ::testing::PrintToString(answers) + " given " +
                                 ::testing::PrintToString(given);
        // The parts are compared one by one, so that a failure tells which of them differs.
        EXPECT_EQ(shown.exit_code, typed.exit_code) << what;
        EXPECT_EQ(shown.rows, typed.rows) << what;
        EXPECT_EQ(shown.cursor_row, typed.cursor_row) << what;
        EXPECT_EQ(shown.cursor_column, typed.cursor_column) << what;
        EXPECT_EQ(shown.output, typed.output) << what;
        EXPECT_EQ(shown.list, typed.list) << what;
        EXPECT_EQ(shown.printed, typed.printed) << what;
      }
    }
  }
}

}  // namespace
}  // namespace linevet::run
