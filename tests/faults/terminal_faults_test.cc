// Faults of a run at a terminal: the built program on an 80 x 25 pseudo-terminal.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_rig.h"
#include "pty_session.h"
#include "support/expected_output.h"

namespace linevet::testing {
namespace {

// The child starts in the temporary directory, so the bare file names typed as answers and
// LINEVET.LST are found there.
Launch At(const TempDirectory& dir) {
  Launch launch;
  launch.program = LINEVET_BINARY;
  launch.working_directory = dir.path();
  return launch;
}

// Types each answer once its question (rows 8 to 12) waits for keys.
void Answer(PtySession& session, const std::vector<std::string>& answers) {
  // Answer 0 belongs to row 8 and answer 4 to row 12. A failed ASSERT here leaves only this
  // helper; the calling test goes on.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    int row = 8 + static_cast<int>(i);
    ASSERT_TRUE(session.WaitForText(row, kPrompts[i])) << session.Row(row);
    ASSERT_TRUE(session.WaitForKeyInput());
    session.Type(answers[i]);
  }
}

// Rows count from 1, so 0 can mean that no row starts with the text. The search runs from the top,
// so a match also shows that no higher row has it.
int FindRow(const PtySession& session, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (session.Row(row).starts_with(text)) return row;
  }
  return 0;
}

TEST(TerminalFaults, CtrlCAndSigintWhileTheReportIsWrittenChangeNothing) {
  // A.PRG holds the same 20000 lines as the procedure and one more, so the two differ only at the
  // end.
  TempDirectory dir("interrupt");
  std::vector<std::string> body;
  for (int i = 0; i < 20000; ++i) body.push_back("x = " + std::to_string(i));
  std::string procedures = "PROCEDURE A\r\n" + Lines(body);
  dir.Write("PROCS.PRG", procedures);
  dir.Write("A.PRG", Lines(body) + "y = 1\r\n");
  // The same inputs, run without interruption, give the list file that the disturbed run must
  // match.
  TempDirectory control("interrupt-control");
  control.Write("PROCS.PRG", procedures);
  control.Write("A.PRG", Lines(body) + "y = 1\r\n");
  ProgramRun clean = RunBinary(control.path(), Answers({"PROCS", "ALL", "", "F", "Y"}));
  ASSERT_EQ(WEXITSTATUS(clean.status), 0);
  const auto inputs = Checksums(dir);

  // The first answer below is split after \x03 because a hex escape takes in every hex digit that
  // follows, and the C of CS is one.
  PtySession session(At(dir));
  // Ctrl-C inside an answer is a dropped character.
  Answer(session, {"PRO\x03"
                   "CS\r",
                   "ALL\r", "\r", "F\r"});
  ASSERT_TRUE(session.WaitForText(12, kPrompts[4]));
  ASSERT_TRUE(session.WaitForKeyInput());
  session.Type("Y\r");
  // Each pass sends both the Ctrl-C key and a real SIGINT, then waits up to 2 ms for the exit. The
  // deadline keeps a hanging child from blocking the test.
  const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
  while (!session.Exited() && std::chrono::steady_clock::now() < deadline) {
    session.Type("\x03");
    session.Signal(SIGINT);
    session.WaitForExit(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(session.Exited()) << "still running under Ctrl-C and SIGINT";
  // An exit code can be read only from a child that ended by itself; one ended by SIGINT fails
  // here.
  ASSERT_TRUE(WIFEXITED(session.Status()));
  EXPECT_EQ(WEXITSTATUS(session.Status()), 0);
  EXPECT_EQ(dir.Read("LINEVET.LST"), control.Read("LINEVET.LST"));
  // LINEVET.LST is new since the first checksums, so it is taken out before the inputs are
  // compared.
  auto after = Checksums(dir);
  after.erase("LINEVET.LST");
  EXPECT_EQ(after, inputs);
  EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
}

class TerminationSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignal, WhileALineIsTypedPutsTheTerminalBack) {
  TempDirectory dir("signal-" + std::to_string(GetParam()));
  dir.Write("PROCS.PRG", Lines({"PROCEDURE A", "x = 1"}));
  dir.Write("A.PRG", Lines({"x = 1"}));
  const auto inputs = Checksums(dir);

  PtySession session(At(dir));
  Answer(session, {"PROCS\r", "ALL\r", "\r", "F\r"});
  ASSERT_TRUE(session.WaitForText(12, kPrompts[4]));
  ASSERT_TRUE(session.WaitForKeyInput());
  // No Enter follows, so the signal arrives in the middle of the fifth answer. Waiting for the
  // echo makes sure the program has taken both characters before the signal is sent.
  session.Type("ye");
  ASSERT_TRUE(session.WaitForText(12, std::string(kPrompts[4]) + "ye"));
  session.Signal(GetParam());
  ASSERT_TRUE(session.WaitForExit());
  // The child must die of the signal itself, not exit with a code, and still have restored the
  // modes and the cursor.
  ASSERT_TRUE(WIFSIGNALED(session.Status())) << session.Status();
  EXPECT_EQ(WTERMSIG(session.Status()), GetParam());
  EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_EQ(Checksums(dir), inputs);  // no list file, nothing half written
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Any value but SIGTERM is named Sighup, and names in a suite must be
                           // unique, so a third signal needs its own branch.
                           return info.param == SIGTERM ? std::string("Sigterm")
                                                        : std::string("Sighup");
                         });

// A nine-character name stops the run with its header still in the list file's buffer; the
// buffer then meets the file size limit while the channels are closed.
TEST(TerminalFaults, SecondFailureWhileTheChannelsCloseGivesTwoLinesAndOneKeyPrompt) {
  TempDirectory dir("second-failure");
  dir.Write("PROCS.PRG", Lines({"PROCEDURE ABCDEFGHI", "x = 1"}));
  const auto inputs = Checksums(dir);

  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit drops; the hard limit stays, so the saved value can be set again once the
  // child has started.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  PtySession session(At(dir));  // the child takes the limit with it
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

  Answer(session, {"PROCS\r", "ALL\r", "\r", "F\r", "N\r"});
  ASSERT_TRUE(session.WaitForText(19, "Hit any key to return to system")) << session.Output();
  // Gives late output time to appear, so the rows are checked on a screen that has come to rest.
  session.Settle(std::chrono::milliseconds(200));
  const std::string blank(80, ' ');
  EXPECT_EQ(session.Row(13), blank);
  EXPECT_EQ(session.Row(14), blank);
  EXPECT_TRUE(session.Row(15).starts_with("Bad file name in module LINEVET  at address "));
  EXPECT_EQ(session.Row(16), blank);
  EXPECT_TRUE(session.Row(17).starts_with("Disk full in module LINEVET  at address "));
  EXPECT_EQ(session.Row(18), blank);
  // The first match is at row 19, so no key prompt was printed between or above the two error
  // lines.
  EXPECT_EQ(FindRow(session, "Hit any key"), 19);
  EXPECT_FALSE(session.Exited());
  session.Type("x");
  ASSERT_TRUE(session.WaitForExit());
  ASSERT_TRUE(WIFEXITED(session.Status()));
  // Writing past the size limit raises SIGXFSZ, which by default ends a process; a normal exit
  // with 255 shows that it did not do so here.
  EXPECT_EQ(WEXITSTATUS(session.Status()), 255);
  EXPECT_EQ(session.CursorRow(), 20);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));

  std::optional<std::string> list = dir.Read("LINEVET.LST");
  ASSERT_TRUE(list.has_value());
  // The file is cut exactly at the limit: the first header line with its line break takes 43
  // bytes, and 21 more bytes fit after it.
  EXPECT_EQ(list->size(), 64u);
  EXPECT_TRUE(list->starts_with("******   LINEVET COMPARISON LIST   ******\r\n"));
  auto after = Checksums(dir);
  after.erase("LINEVET.LST");
  EXPECT_EQ(after, inputs);
}

}  // namespace
}  // namespace linevet::testing
