// A Linux tree through the built program: --linux-names and --tabs-are-blanks against the PC's
// rules on the same files, and a byte order mark at the start of a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_to_end.h"
#include "support/expected_output.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome : Ended {
  explicit Outcome(Ended ended) : Ended(std::move(ended)) {}
  std::string list;  // LINEVET.LST of drive C:, empty when there is none
};

// No terminal, nothing on standard input: every answer is given. C: is `from` (or -C).
Outcome RunIn(const fs::path& from, const std::vector<std::string>& arguments,
              const fs::path& drive = {}) {
  const fs::path list = (drive.empty() ? from : drive) / "LINEVET.LST";
  fs::remove(list);
  Outcome outcome(RunToEnd(LinevetIn(from, arguments)));
  outcome.list = ReadWholeFile(list);
  return outcome;
}

// The list's lines after the header's path lines (2 and 3), and those two.
struct ListParts {
  std::string procedure_file;
  std::string external_files;
  std::string rest;
};

ListParts Split(const std::string& list) {
  ListParts parts;
  std::size_t first = list.find("\r\n");
  std::size_t second = list.find("\r\n", first + 2);
  std::size_t third = list.find("\r\n", second + 2);
  if (third == std::string::npos) return {"", "", list};
  parts.procedure_file = list.substr(first + 2, second - first - 2);
  parts.external_files = list.substr(second + 2, third - second - 2);
  parts.rest = list.substr(0, first) + list.substr(third);
  return parts;
}

std::vector<std::string> Args(std::vector<std::string> answers, bool linux_names) {
  std::vector<std::string> arguments = {"-p", "all", "-o", "file", "-a"};
  arguments.insert(arguments.end(), answers.begin(), answers.end());
  if (linux_names) arguments.push_back("--linux-names");
  return arguments;
}

class LinuxTree : public ::testing::Test {
 protected:
  TempDirectory dir_{"linux-tree"};
};

// The demo tree's 8.3 names under DOS rules and as Linux paths: the same list bytes but for the
// header's paths, which show what was found, relative to C: or absolute, in their own case.
TEST_F(LinuxTree, LinuxNamesGiveTheDosReportOfAnEightThreeTree) {
  const fs::path demo = fs::path(dir_.path()) / "demo";
  fs::copy(LINEVET_DEMO, demo, fs::copy_options::recursive);
  fs::create_directories(demo / "sub");
  // The same tree again under long names with dots and blanks.
  const fs::path deep =
      fs::path(dir_.path()) / "A Long Directory.With.Dots" / "and another one, longer still";
  fs::create_directories(deep);
  fs::copy(LINEVET_DEMO, deep, fs::copy_options::recursive);
  fs::rename(deep / "DEMO.PRG", deep / "All Procedures.v2.prg");
  fs::rename(deep / "src", deep / "Program Sources");

  const Outcome dos = RunIn(demo, Args({"-f", "demo", "-d", "src"}, false));
  ASSERT_EQ(dos.exit_code, 0) << dos.output << dos.errors;
  const ListParts expected = Split(dos.list);
  ASSERT_EQ(expected.procedure_file, "Procedure file: DEMO.PRG");
  ASSERT_EQ(expected.external_files, "External files: ALL in path SRC\\");

  const std::string absolute = demo.string();
  const struct {
    const char* what;
    fs::path from;
    std::vector<std::string> answers;
    std::string procedure_file;  // as the header shows them
    std::string directory;
  } rows[] = {
      {"as on the PC", demo, {"-f", "demo", "-d", "src"}, "DEMO.PRG", "src/"},
      {"any case", demo, {"-f", "Demo.prg", "-d", "SRC/"}, "DEMO.PRG", "src/"},
      {"dot slash", demo, {"-f", "./demo", "-d", "./src"}, "DEMO.PRG", "src/"},
      {"C: itself", demo / "src", {"-f", "../DEMO", "-d", ""}, "../DEMO.PRG", "./"},
      {"dot dot", demo / "sub", {"-f", "../demo", "-d", "../src"}, "../DEMO.PRG", "../src/"},
      {"absolute",
       dir_.path(),
       {"-f", absolute + "/demo", "-d", absolute + "/src"},
       absolute + "/DEMO.PRG",
       absolute + "/src/"},
      {"with -C", dir_.path(), {"-C", "demo", "-f", "demo", "-d", "src"}, "DEMO.PRG", "src/"},
      {"long names",
       dir_.path(),
       {"-f", "a long directory.with.dots/AND ANOTHER ONE, LONGER STILL/all procedures.v2.prg",
        "-d", "A Long Directory.With.Dots/and another one, longer still/program sources"},
       "A Long Directory.With.Dots/and another one, longer still/All Procedures.v2.prg",
       "A Long Directory.With.Dots/and another one, longer still/Program Sources/"},
  };
  for (const auto& row : rows) {
    const bool chdir = row.answers.front() == "-C";
    const Outcome run = RunIn(row.from, Args(row.answers, true), chdir ? demo : fs::path());
    EXPECT_EQ(run.exit_code, 0) << row.what << ": " << run.output << run.errors;
    const ListParts parts = Split(run.list);
    EXPECT_EQ(parts.rest, expected.rest) << row.what;
    EXPECT_EQ(parts.procedure_file, "Procedure file: " + row.procedure_file) << row.what;
    EXPECT_EQ(parts.external_files, "External files: ALL in path " + row.directory) << row.what;
  }
}

// The findings' paths under Linux names: an absolute directory stays absolute, -C or not, and
// a relative one is seen from where the user stands.
TEST_F(LinuxTree, LocationsAndDiffKeepAbsolutePathsAbsolute) {
  const fs::path demo = fs::path(dir_.path()) / "demo";
  fs::copy(LINEVET_DEMO, demo, fs::copy_options::recursive);
  const std::string src = (demo / "src").string();
  const struct {
    std::vector<std::string> answers;
    std::string procedure_file;  // as the findings show them
    std::string calc;
  } rows[] = {
      {{"-C", "demo", "-f", "demo", "-d", src}, "demo/DEMO.PRG", src + "/CALC.PRG"},
      {{"-C", "demo", "-f", (demo / "demo").string(), "-d", "src"},
       (demo / "DEMO.PRG").string(),
       "demo/src/CALC.PRG"},
      {{"-C", "demo/src", "-f", "../demo", "-d", "."}, "demo/src/../DEMO.PRG", "demo/src/CALC.PRG"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> arguments = Args(row.answers, true);
    arguments.insert(arguments.end(), {"--locations=found.txt", "--diff=changes.diff"});
    const Outcome run = RunIn(dir_.path(), arguments, demo);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    const std::string found = ReadWholeFile(fs::path(dir_.path()) / "found.txt");
    EXPECT_NE(found.find(row.procedure_file + ":45: CALC: differs from " + row.calc + ":4\n"),
              std::string::npos)
        << found;
    const std::string diff = ReadWholeFile(fs::path(dir_.path()) / "changes.diff");
    EXPECT_NE(diff.find("--- " + row.calc + "\n+++ " + row.calc + "\n"), std::string::npos) << diff;
  }
}

// Names only a Linux tree has, with and without the option.
TEST_F(LinuxTree, LongProcedureNamesAndNamesNoFileCanHave) {
  dir_.Write("procedures.prg",
             Lines({"PROCEDURE PrintReport", "A = 1", "PROCEDURE A/B", "B",
                    "PROCEDURE INITIALISE_THE_DATABASE", "C = 3", "PROCEDURE X", "D"}));
  fs::create_directories(dir_ / "src");
  dir_.Write("src/printreport.prg", Lines({"A = 1"}));
  dir_.Write("src/Initialise_The_Database.PRG", Lines({"C = 4"}));
  dir_.Write("src/X.PRG", Lines({"D"}));
  dir_.Write("src/a", "");

  const Outcome linux_names = RunIn(dir_.path(), Args({"-f", "procedures", "-d", "src"}, true));
  EXPECT_EQ(linux_names.exit_code, 0) << linux_names.output << linux_names.errors;
  EXPECT_EQ(linux_names.errors, "");
  EXPECT_EQ(
      linux_names.list,
      Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: procedures.prg",
             "External files: ALL in path src/", "", "Line     1:  Proc PRINTREPORT matches file",
             "Line     3:  Proc A/B      file not found",
             "Line     5:  Proc INITIALISE_THE_DATABASE mismatches:", " Proc    1 C = 3",
             " File    1 C = 4", " Lines mismatching = 1 ",
             "Line     7:  Proc X        matches file"}));

  // Without it, the PC's rules: the procedure file's long name is not there, and under a short
  // name the first long procedure name ends the run with "Bad file name".
  const Outcome dos = RunIn(dir_.path(), Args({"-f", "procedures", "-d", "src"}, false));
  EXPECT_EQ(dos.exit_code, 255);
  EXPECT_TRUE(IsErrorLine(dos.errors, "Bad file name")) << dos.errors;
  fs::rename(dir_ / "procedures.prg", dir_ / "PROCS.PRG");
  const Outcome stopped = RunIn(dir_.path(), Args({"-f", "procs", "-d", "src"}, false));
  EXPECT_EQ(stopped.exit_code, 255);
  EXPECT_EQ(stopped.list,
            Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: PROCS.PRG",
                   "External files: ALL in path SRC\\", ""}) +
                "Line     1:  Proc PRINTREPORT");
  EXPECT_TRUE(IsErrorLine(stopped.errors, "Bad file name")) << stopped.errors;
  EXPECT_EQ(stopped.errors, ErrorLineFor(stopped.output));
}

// A pattern in answer 1 stays "Bad file name"; answer 3 with one is a Linux name like any other.
TEST_F(LinuxTree, PatternsInTheProcedureFileAreBadFileNames) {
  dir_.Write("DEMO.PRG", Lines({"PROCEDURE ONE", "A"}));
  for (const char* pattern : {"d*", "dem?.prg", "*/DEMO"}) {
    const Outcome run = RunIn(dir_.path(), Args({"-f", pattern, "-d", "src"}, true));
    EXPECT_EQ(run.exit_code, 255) << pattern;
    EXPECT_TRUE(IsErrorLine(run.errors, "Bad file name")) << pattern << ": " << run.errors;
  }
  fs::create_directories(dir_ / "s*");
  dir_.Write("s*/one.prg", Lines({"A"}));
  const Outcome run = RunIn(dir_.path(), Args({"-f", "demo", "-d", "s*"}, true));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.list.find("Proc ONE      matches file"), std::string::npos) << run.list;
}

std::string Ended(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

// Tabs where the other side has spaces: blanks with --tabs-are-blanks, text as on the PC
// without it; inside a line a tab is text either way.
TEST_F(LinuxTree, TabsAreBlanksWhenAsked) {
  const struct {
    const char* what;
    std::vector<std::string> procedure;  // the body of ONE
    std::vector<std::string> file;
    std::vector<std::string> with_tabs;  // the list after the header, with the option
    std::vector<std::string> without;    // and without it
  } rows[] = {
      {"a body indented with tabs",
       {"IF X", "\tA = 1", "\t\tB = 2\t", "ENDIF"},
       {"IF X", "    A = 1", "        B = 2", "ENDIF"},
       {"Line     1:  Proc ONE      matches file"},
       {"Line     1:  Proc ONE      mismatches:", " Proc    2 \tA = 1", " File    2 A = 1",
        " Proc    3 \t\tB = 2\t", " File    3 B = 2", " Lines mismatching = 2 "}},
      {"lines of tabs",
       {"A", "\t", " \t ", "B"},
       {"A", "", "B"},
       {"Line     1:  Proc ONE      matches file"},
       {"Line     1:  Proc ONE      mismatches:", " Proc    2 \t", " File    3 B",
        " Lines mismatching = 1 ", " (Proc is longer than file)"}},
      {"a tab before the star of a comment",
       {"A", "\t* a note", "B"},
       {"A", "B"},
       {"Line     1:  Proc ONE      matches file"},
       {"Line     1:  Proc ONE      mismatches:", " Proc    2 \t* a note", " File    2 B",
        " Lines mismatching = 1 ", " (Proc is longer than file)"}},
      {"tabs inside lines",
       {"A\t= 1", "B = 2"},
       {"A = 1", "B\t= 2"},
       {"Line     1:  Proc ONE      mismatches:", " Proc    1 A\t= 1", " File    1 A = 1",
        " Proc    2 B = 2", " File    2 B\t= 2", " Lines mismatching = 2 "},
       {"Line     1:  Proc ONE      mismatches:", " Proc    1 A\t= 1", " File    1 A = 1",
        " Proc    2 B = 2", " File    2 B\t= 2", " Lines mismatching = 2 "}},
  };
  const std::vector<std::string> header = {"******   LINEVET COMPARISON LIST   ******",
                                           "Procedure file: PROCS.PRG",
                                           "External files: ALL in path SRC\\", ""};
  fs::create_directories(dir_ / "src");
  for (const auto& row : rows) {
    for (const char* end : {"\r\n", "\n"}) {
      std::vector<std::string> procedure = {"PROCEDURE ONE"};
      procedure.insert(procedure.end(), row.procedure.begin(), row.procedure.end());
      dir_.Write("PROCS.PRG", Ended(procedure, end));
      dir_.Write("src/ONE.PRG", Ended(row.file, end));
      for (const bool tabs : {true, false}) {
        std::vector<std::string> arguments = Args({"-f", "procs", "-d", "src"}, false);
        if (tabs) arguments.push_back("--tabs-are-blanks");
        const Outcome run = RunIn(dir_.path(), arguments);
        std::vector<std::string> expected = header;
        const std::vector<std::string>& body = tabs ? row.with_tabs : row.without;
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(run.exit_code, 0) << row.what;
        EXPECT_EQ(run.list, Lines(expected))
            << row.what << (tabs ? ", tabs are blanks " : ", tabs are text ")
            << ::testing::PrintToString(end);
      }
    }
  }
}

// A file saved with a UTF-8 byte order mark: the procedure file's first procedure is found, an
// external file's first line is compared, and every line keeps its number.
TEST_F(LinuxTree, AByteOrderMarkStartsNoLine) {
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    const char* what;
    bool mark_on_procedures;
    bool mark_on_file;
  } rows[] = {{"on the procedure file", true, false},
              {"on the external file", false, true},
              {"on both", true, true}};
  fs::create_directories(dir_ / "src");
  for (const auto& row : rows) {
    for (const char* end : {"\r\n", "\n"}) {
      dir_.Write("PROCS.PRG",
                 (row.mark_on_procedures ? mark : "") +
                     Ended({"PROCEDURE ONE", "A = 1", "B = 2", "PROCEDURE TWO", "C = 3"}, end));
      dir_.Write("src/ONE.PRG", (row.mark_on_file ? mark : "") + Ended({"A = 1", "B = 3"}, end));
      dir_.Write("src/TWO.PRG", (row.mark_on_file ? mark : "") + Ended({"C = 3"}, end));
      const Outcome run = RunIn(dir_.path(), Args({"-f", "procs", "-d", "src"}, false));
      EXPECT_EQ(run.exit_code, 0) << row.what;
      EXPECT_EQ(run.list, Lines({"******   LINEVET COMPARISON LIST   ******",
                                 "Procedure file: PROCS.PRG", "External files: ALL in path SRC\\",
                                 "", "Line     1:  Proc ONE      mismatches:", " Proc    2 B = 2",
                                 " File    2 B = 3", " Lines mismatching = 1 ",
                                 "Line     4:  Proc TWO      matches file"}))
          << row.what << " " << ::testing::PrintToString(end);
    }
  }
}

}  // namespace
}  // namespace linevet::testing
