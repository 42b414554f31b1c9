// --diff=FILE through the built program: the patch's bytes, then GNU patch and git apply on a copy
// of the tree, then a second run in which every patched procedure matches its file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "run_to_end.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

Files Snapshot(const fs::path& root) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = ReadWholeFile(entry.path());
    }
  }
  return files;
}

Ended Linevet(const std::string& directory, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {"-f",  "allprocs", "-p",   "all", "-d",
                                        "src", "-o",       "file", "-s"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunToEnd(LinevetIn(directory, std::move(arguments)));
}

Ended Tool(const std::string& program, std::vector<std::string> arguments,
           const std::string& directory) {
  return RunToEnd(CommandIn(directory, program, std::move(arguments)));
}

// The verdict of each procedure in LINEVET.LST: "CALC" -> "matches file".
std::map<std::string, std::string> Verdicts(const std::string& list) {
  std::map<std::string, std::string> verdicts;
  std::size_t at = 0;
  while ((at = list.find(":  Proc ", at)) != std::string::npos) {
    at += 8;
    const std::size_t line_end = list.find_first_of("\r\n", at);
    const std::string line = list.substr(at, line_end - at);
    // A name may hold a space: the verdict is the line's known ending.
    for (const char* verdict : {"matches file", "mismatches:", "is shorter than file",
                                "is longer than file", "file not found"}) {
      if (line.ends_with(verdict)) {
        const std::size_t name_end = line.find_last_not_of(' ', line.size() - strlen(verdict) - 1);
        verdicts[line.substr(0, name_end + 1)] = verdict;
      }
    }
    at = line_end;
  }
  return verdicts;
}

// Runs with --diff in a tree, applies the patch to copies with patch and git apply, and runs
// again on the patched copy: every procedure matches but those named in kept. No file the patch
// does not name changes. Returns the patch.
std::string DiffApplyRerun(const Files& tree, const std::vector<std::string>& kept = {},
                           const std::vector<std::string>& options = {}) {
  const TempDirectory dir("diff");
  for (const auto& [name, bytes] : tree) dir.Write(name, bytes);
  std::vector<std::string> with_diff = options;
  with_diff.push_back("--diff=out.diff");
  const Ended first = Linevet(dir.path(), with_diff);
  EXPECT_EQ(first.exit_code, 0) << first.errors;
  EXPECT_EQ(first.errors, "");
  const std::string patch = ReadWholeFile(dir / "out.diff");
  const Files before = Snapshot(dir.path());
  // Without the option the run writes the same list.
  const TempDirectory plain("diff-plain");
  for (const auto& [name, bytes] : tree) plain.Write(name, bytes);
  Linevet(plain.path(), options);
  EXPECT_EQ(plain.Read("LINEVET.LST"), dir.Read("LINEVET.LST"));

  if (patch.find("\n+++ ") != std::string::npos || patch.starts_with("--- ")) {
    const TempDirectory by_git("diff-git");
    for (const auto& [name, bytes] : before) by_git.Write(name, bytes);
    const Ended git = Tool("/usr/bin/git", {"apply", "-p0", "--check", "out.diff"}, by_git.path());
    EXPECT_EQ(git.exit_code, 0) << git.errors << patch;
    const Ended applied =
        Tool("/usr/bin/patch", {"-p0", "--batch", "--no-backup-if-mismatch", "-i", "out.diff"},
             dir.path());
    EXPECT_EQ(applied.exit_code, 0) << applied.output << applied.errors << patch;
    EXPECT_EQ(applied.output.find("offset"), std::string::npos) << applied.output;
    EXPECT_EQ(applied.output.find("fuzz"), std::string::npos) << applied.output;
  }
  const Files after = Snapshot(dir.path());
  for (const auto& [name, bytes] : before) {
    if (patch.find("+++ " + name + "\n") != std::string::npos ||
        patch.find("+++ " + name + "\t\n") != std::string::npos) {
      continue;
    }
    EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << name << " changed";
  }
  // A procedure whose name came before takes no diff (one file cannot hold both), nor does an
  // empty one whose file is missing.
  std::vector<std::string> unmatched = kept;
  for (std::size_t begin = 0; begin < patch.size();) {
    const std::size_t end = std::min(patch.find('\n', begin), patch.size());
    const std::string line = patch.substr(begin, end - begin);
    if (line.starts_with("# ") &&
        (line.ends_with(" has a diff above") || line.ends_with(": the procedure has no lines"))) {
      unmatched.push_back(line.substr(2, line.find(':') - 2));
    }
    begin = end + 1;
  }
  const Ended second = Linevet(dir.path(), options);
  EXPECT_EQ(second.exit_code, 0);
  for (const auto& [name, verdict] : Verdicts(dir.Read("LINEVET.LST").value_or(""))) {
    const bool keep = std::find(unmatched.begin(), unmatched.end(), name) != unmatched.end();
    if (!keep) {
      EXPECT_EQ(verdict, "matches file") << name << "\n" << patch;
    }
  }
  return patch;
}

struct Case {
  const char* what;
  const char* proc_end;
  std::vector<std::string> procedure;  // the lines after PROCEDURE NAME
  const char* file_end;
  std::optional<std::vector<std::string>> file;  // none: missing
  std::string expected;
  bool no_final_end = false;
};

TEST(DiffFile, EachKindOfDriftAsExpectedAppliedAndMatchedAfter) {
  const std::vector<std::string> twenty = {"l1",  "l2",  "l3",  "l4",  "l5",  "l6",  "l7",
                                           "l8",  "l9",  "l10", "l11", "l12", "l13", "l14",
                                           "l15", "l16", "l17", "l18", "l19", "l20"};
  std::vector<std::string> twenty_edited = twenty;
  twenty_edited[17] = "L18";
  twenty_edited.insert(twenty_edited.begin() + 2, "ins");
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"a line inserted",
       "\r\n",
       {"a", "b", "new", "c", "d", "e", "f", "g", "h"},
       "\r\n",
       std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,5 +1,6 @@ PROCEDURE P\n"
       " a\r\n b\r\n+new\r\n c\r\n d\r\n e\r\n"},
      {"a line deleted, Linux procedures and a DOS file",
       "\n",
       {"a", "b", "c", "d", "e", "f", "g"},
       "\r\n",
       std::vector<std::string>{"a", "b", "x", "c", "d", "e", "f", "g"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,6 +1,5 @@ PROCEDURE P\n"
       " a\r\n b\r\n-x\r\n c\r\n d\r\n e\r\n"},
      {"a line changed, leading blanks that differ elsewhere, DOS procedures and a Linux file",
       "\r\n",
       {"  a", "  b", "  c2", "  d", "  e"},
       "\n",
       std::vector<std::string>{"a", "b", "c", "d", "e"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,5 +1,5 @@ PROCEDURE P\n a\n b\n-c\n+  c2\n d\n e\n"},
      {"a shorter procedure",
       "\n",
       {"a", "b", "c"},
       "\n",
       std::vector<std::string>{"a", "b", "c", "d", "e"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,5 +1,3 @@ PROCEDURE P\n a\n b\n c\n-d\n-e\n"},
      {"a longer procedure, the file's last line without its end",
       "\n",
       {"a", "b", "c", "d"},
       "\r\n",
       std::vector<std::string>{"a", "b", "c"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,3 +1,4 @@ PROCEDURE P\n"
       " a\r\n b\r\n-c\n\\ No newline at end of file\n+c\r\n+d\r\n",
       true},
      {"a missing file: its lines to the last that counts",
       "\r\n",
       {"* head", "  ? 1", "", "* tail"},
       "\r\n",
       std::nullopt,
       "--- /dev/null\n+++ src/P.PRG\n@@ -0,0 +1,2 @@ PROCEDURE P\n+* head\r\n+  ? 1\r\n"},
      {"blank and comment lines around and inside a change",
       "\n",
       {"a", "* c1", "x1", "", "x2", "b"},
       "\n",
       std::vector<std::string>{"a", "", "y1", "* c2", "y2", "* keep", "b"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,7 +1,7 @@ PROCEDURE P\n"
       " a\n \n-y1\n-* c2\n-y2\n+x1\n+\n+x2\n * keep\n b\n"},
      {"differences only in blanks at the ends, blank and comment lines",
       "\n",
       {"a  ", "* x", "   b"},
       "\r\n",
       std::vector<std::string>{"a", "", "b", "* y"},
       ""},
      {"a byte order mark before the file's first line, which matches",
       "\n",
       {"a", "b", "d"},
       "\n",
       std::vector<std::string>{bom + "a", "b", "c"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,3 +1,3 @@ PROCEDURE P\n " + bom + "a\n b\n-c\n+d\n"},
      {"a byte order mark before a first line replaced stays first",
       "\r\n",
       {"z", "b"},
       "\r\n",
       std::vector<std::string>{bom + "a", "b"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,2 +1,2 @@ PROCEDURE P\n-" + bom + "a\r\n+" + bom +
           "z\r\n b\r\n"},
      {"a byte order mark before a first line that lines are added before",
       "\n",
       {"new", "a", "b"},
       "\n",
       std::vector<std::string>{bom + "a", "b"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,2 +1,3 @@ PROCEDURE P\n-" + bom + "a\n+" + bom +
           "new\n+a\n b\n"},
      {"lines added around a marked only line without its end",
       "\n",
       {"b", "a", "c"},
       "\n",
       std::vector<std::string>{bom + "a"},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1 +1,3 @@ PROCEDURE P\n-" + bom +
           "a\n\\ No newline at end of file\n+" + bom + "b\n+a\n+c\n",
       true},
      {"lines added to a file of a mark alone",
       "\r\n",
       {"x"},
       "\r\n",
       std::vector<std::string>{bom},
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1 +1 @@ PROCEDURE P\n-" + bom +
           "\n\\ No newline at end of file\n+" + bom + "x\r\n",
       true},
      {"two changes far apart, two hunks", "\n", twenty_edited, "\n", twenty,
       "--- src/P.PRG\n+++ src/P.PRG\n@@ -1,5 +1,6 @@ PROCEDURE P\n l1\n l2\n+ins\n l3\n l4\n l5\n"
       "@@ -15,6 +16,6 @@ PROCEDURE P\n l15\n l16\n l17\n-l18\n+L18\n l19\n l20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files tree;
    tree["ALLPROCS.PRG"] = Lines({"* joined", "PROCEDURE P"}, c.proc_end) +
                           Lines(c.procedure, c.proc_end) +
                           Lines({"PROCEDURE SAME", "same"}, c.proc_end);
    tree["src/SAME.PRG"] = Lines({"same"}, c.file_end);
    if (c.file) {
      std::string bytes = Lines(*c.file, c.file_end);
      if (c.no_final_end) bytes.resize(bytes.size() - std::string(c.file_end).size());
      tree["src/P.PRG"] = bytes;
    }
    EXPECT_EQ(DiffApplyRerun(tree), c.expected);
  }
}

// With -C the paths lead from where the user stands, and patch -p0 applies there; FILE is seen
// from there too. FILE follows the rules of --locations: a program file of the run keeps every
// byte, a symbolic link is refused before the dialogue.
TEST(DiffFile, FromWhereTheUserStandsAndNothingLostThroughIt) {
  const TempDirectory outer("diff-outer");
  outer.Write("proj/ALLPROCS.PRG", "PROCEDURE P\nnew\nPROCEDURE Q\nq\n");
  outer.Write("proj/src/P.PRG", "old\n");
  outer.Write("proj/src/Q.PRG", "q\n");
  Command command = LinevetIn(outer.path(), {"-C", "proj", "-f", "allprocs", "-p", "all", "-d",
                                             "src", "-o", "file", "-s", "--diff=p.diff"});
  Ended run = RunToEnd(command);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(outer.Read("p.diff"),
            "--- proj/src/P.PRG\n+++ proj/src/P.PRG\n@@ -1 +1 @@ PROCEDURE P\n-old\n+new\n");
  const Ended applied = Tool("/usr/bin/patch", {"-p0", "--batch", "-i", "p.diff"}, outer.path());
  EXPECT_EQ(applied.exit_code, 0) << applied.output;
  EXPECT_EQ(outer.Read("proj/src/P.PRG"), "new\n");

  for (const char* named : {"--diff=proj/src/Q.PRG", "--diff=link"}) {
    SCOPED_TRACE(named);
    outer.Write("proj/src/P.PRG", "old\n");
    fs::remove(fs::path(outer.path()) / "link");
    fs::create_symlink("proj/src/Q.PRG", fs::path(outer.path()) / "link");
    command.arguments.back() = named;
    run = RunToEnd(command);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.errors.starts_with("linevet: " + std::string(named) + ": ")) << run.errors;
    EXPECT_EQ(outer.Read("proj/src/Q.PRG"), "q\n");
    EXPECT_EQ(outer.Read("proj/src/P.PRG"), "old\n");
  }

  // The file of --locations under another spelling: one would replace the other, so the run
  // does not start, and the file keeps what it held.
  outer.Write("kept.txt", "before\n");
  fs::create_directory(fs::path(outer.path()) / "sub");
  for (const char* spelling : {"--locations=./kept.txt", "--locations=sub/../kept.txt"}) {
    SCOPED_TRACE(spelling);
    command.arguments.back() = "--diff=kept.txt";
    command.arguments.push_back(spelling);
    run = RunToEnd(command);
    command.arguments.pop_back();
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors,
              "linevet: --locations and --diff name the same file; see 'linevet --help'\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(outer.Read("kept.txt"), "before\n");
    EXPECT_EQ(outer.Read("proj/src/P.PRG"), "old\n");
  }
}

// With tabs as blanks, lines that differ only in tabs at their ends count as the same.
TEST(DiffFile, TabsAreBlanksWhenAsked) {
  Files tree;
  tree["ALLPROCS.PRG"] = "PROCEDURE T\n\ta = 1\n\tb = 2\t\n\t*\tnote\n\tc = 3\n";
  tree["src/T.PRG"] = "a = 1\nb = 2\nc = 4\n";
  EXPECT_EQ(DiffApplyRerun(tree, {}, {"--tabs-are-blanks"}),
            "--- src/T.PRG\n+++ src/T.PRG\n@@ -1,3 +1,3 @@ PROCEDURE T\n a = 1\n b = 2\n-c = 4\n"
            "+\tc = 3\n");
  // Without it the tabs are text: every line differs.
  EXPECT_EQ(DiffApplyRerun(tree),
            "--- src/T.PRG\n+++ src/T.PRG\n@@ -1,3 +1,4 @@ PROCEDURE T\n-a = 1\n-b = 2\n-c = 4\n"
            "+\ta = 1\n+\tb = 2\t\n+\t*\tnote\n+\tc = 3\n");
}

// A path with a space ends in a tab, or patch would take the name to the space; a name is written
// as its bytes on disk, in the hunk header too.
TEST(DiffFile, NamesWithSpacesAndUtf8AreAppliedAsOnDisk) {
  Files tree;
  tree["ALLPROCS.PRG"] = "PROCEDURE A B\nx\nPROCEDURE CAF\xC3\x89\nc\nPROCEDURE NEW ONE\nn\n";
  tree["src/A B.PRG"] = "y\n";
  tree["src/CAF\xC3\x89.PRG"] = "d\n";
  EXPECT_EQ(DiffApplyRerun(tree),
            "--- src/A B.PRG\t\n+++ src/A B.PRG\t\n@@ -1 +1 @@ PROCEDURE A B\n-y\n+x\n"
            "--- src/CAF\xC3\x89.PRG\n+++ src/CAF\xC3\x89.PRG\n@@ -1 +1 @@ PROCEDURE "
            "CAF\xC3\x89\n-d\n+c\n"
            "--- /dev/null\n+++ src/NEW ONE.PRG\t\n@@ -0,0 +1 @@ PROCEDURE NEW ONE\n+n\n");
}

// What no patch can carry exactly is named in place of its diff; patch passes over the line.
TEST(DiffFile, WhatNoPatchCarriesIsNamed) {
  const struct {
    const char* what;
    std::string procedure;  // after PROCEDURE P
    std::string file;
    std::string expected;
  } cases[] = {
      {"a lone LF in a DOS program file", "a\r\nz\r\n", "a\r\nb\nc\r\n",
       "# P: not shown: src/P.PRG:2 has a lone LF\n"},
      {"a lone CR in a Linux program file", "a\nz\n", "a\nb\rc\n",
       "# P: not shown: src/P.PRG:2 has a lone CR\n"},
      {"a Linux file that would be read as a DOS one", "b\nc\n", "a\nb\r\nc\n",
       "# P: not shown: src/P.PRG would end its first line in CR LF, which makes it a DOS file\n"},
      {"a NUL in the procedure", std::string("a\n\nz\0y\n", 7), "a\nb\n",
       "# P: not shown: ALLPROCS.PRG:4 has a NUL byte\n"},
  };
  // A procedure whose file is the procedure file itself: its patch would put one procedure in
  // place of them all.
  {
    Files tree;
    tree["ALLPROCS.PRG"] = "PROCEDURE ALLPROCS\na\nPROCEDURE Q\nq\n";
    tree["Q.PRG"] = "q\n";
    const TempDirectory dir("diff-self");
    for (const auto& [name, bytes] : tree) dir.Write(name, bytes);
    RunToEnd(LinevetIn(dir.path(), {"-f", "allprocs", "-p", "all", "-d", ".", "-o", "file", "-s",
                                    "--diff=out.diff"}));
    EXPECT_EQ(dir.Read("out.diff"), "# ALLPROCS: not shown: ALLPROCS.PRG is the procedure file\n");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string end = c.procedure.find('\r') != std::string::npos ? "\r\n" : "\n";
    Files tree;
    tree["ALLPROCS.PRG"] = "PROCEDURE P" + end + c.procedure + "PROCEDURE Q" + end + "q" + end;
    tree["src/P.PRG"] = c.file;
    tree["src/Q.PRG"] = "r" + end;
    const std::string patch = DiffApplyRerun(tree, {"P"});
    EXPECT_EQ(patch, c.expected + "--- src/Q.PRG\n+++ src/Q.PRG\n@@ -1 +1 @@ PROCEDURE Q\n-r" +
                         end + "+q" + end);
  }
}

// Random trees: every procedure drifted from its file in its own way; after the patch all match.
TEST(DiffFile, RandomTreesMatchOnceThePatchIsApplied) {
  const std::vector<std::string> texts = {
      "x = 1",  "x = 2",    "y = 3",   "? x",        "return", "",     "   ",        "* note",
      "  * in", "   x = 1", "x = 1  ", "do while x", "enddo",  "&& z", "procedure z"};
  std::mt19937 random(4141);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int tree_number = 0; tree_number < 60; ++tree_number) {
    SCOPED_TRACE("tree " + std::to_string(tree_number));
    const std::string proc_end = pick(2) ? "\r\n" : "\n";
    std::string procedures = "* joined" + proc_end;
    Files tree;
    const std::size_t count = 1 + pick(6);
    for (std::size_t p = 0; p < count; ++p) {
      const std::string name = "P" + std::to_string(p);
      std::vector<std::string> body;
      for (std::size_t n = pick(30); n > 0; --n) {
        // A lower-case procedure line now and then; other lines most of the time.
        std::string text = texts[pick(texts.size())];
        if (text == "procedure z" && pick(4) != 0) text = "z = 0";
        body.push_back(text);
      }
      procedures += "PROCEDURE " + name + proc_end + Lines(body, proc_end);
      if (pick(8) == 0) continue;  // its file missing
      std::vector<std::string> file = body;
      for (std::size_t edits = pick(6); edits > 0; --edits) {
        const std::size_t at = pick(file.size() + 1);
        switch (pick(3)) {
          case 0:
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), texts[pick(texts.size())]);
            break;
          case 1:
            if (at < file.size()) file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          default:
            if (at < file.size()) file[at] = texts[pick(texts.size())];
            break;
        }
      }
      for (std::string& line : file) {
        if (line == "procedure z") line = "z = 0";
      }
      const std::string file_end = pick(2) ? "\r\n" : "\n";
      std::string bytes = Lines(file, file_end);
      if (!bytes.empty() && pick(4) == 0) bytes.resize(bytes.size() - file_end.size());
      tree["src/" + name + ".PRG"] = bytes;
    }
    if (pick(4) == 0) procedures.resize(procedures.size() - proc_end.size());
    tree["ALLPROCS.PRG"] = procedures;
    DiffApplyRerun(tree);
  }
}

}  // namespace
}  // namespace linevet::testing
