// Faults the real system cannot produce here, through the in-memory platform and the whole
// program in process: a printer that is not ready, a write-protected medium, a drive without
// a medium.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "fault_rig.h"
#include "support/expected_output.h"
#include "support/in_memory_rig.h"

namespace linevet::testing {
namespace {

using Operation = InMemoryFileSystem::Operation;
using platform::FsError;
using platform::PrinterFault;

// PROCS.PRG with procedure A, and A.PRG beside it.
struct Rig : InMemoryRig {
  Rig(bool input_redirected, bool output_redirected, std::string input = {})
      : InMemoryRig(input_redirected, output_redirected, std::move(input)) {
    disk.AddFile("/c/PROCS.PRG", "PROCEDURE A\r\nx = 1\r\n");
    disk.AddFile("/c/A.PRG", "x = 1\r\n");
  }
};

const std::vector<std::string> kToPrinter = {"PROCS", "ALL", "", "P", "N"};

TEST(InMemoryFaults, PrinterNotReadyAtTheFirstHeaderByteAtTheConsole) {
  Rig rig(false, false);
  rig.terminal.Type(Answers(kToPrinter).c_str());
  rig.terminal.Pause();
  rig.terminal.Type("\x03");  // Ctrl-C is an ordinary key at the prompt
  rig.printer.FailByte(0, PrinterFault::kNotReady);

  EXPECT_EQ(rig.Run(), 255);
  // The dialogue's closing empty line is row 13; the report starts with a line break from 14.
  EXPECT_EQ(rig.terminal.Row(13), std::string(80, ' '));
  EXPECT_EQ(rig.terminal.CursorRow(), 14);
  EXPECT_EQ(rig.terminal.CursorColumn(), 1);
  const std::string& out = rig.streams.Output();
  const std::string prompt = "\r\nHit any key to return to system\r\n";
  ASSERT_TRUE(out.ends_with(prompt)) << out;
  EXPECT_TRUE(IsReportLine(out.substr(0, out.size() - prompt.size()), "Device timeout")) << out;
  EXPECT_EQ(rig.terminal.KeysLeft(), 0u);
  EXPECT_EQ(rig.printer.Record().bytes, "");
  EXPECT_FALSE(rig.disk.Exists("/c/LINEVET.LST"));
  EXPECT_EQ(*rig.disk.FileBytes("/c/PROCS.PRG"), "PROCEDURE A\r\nx = 1\r\n");
}

struct Row {
  const char* name;
  std::vector<std::string> answers;
  std::function<void(Rig&)> fault;
  std::string message;
  std::function<void(const Rig&)> check;
};

// QuerySpace calls of a run that stops before the first external file.
int QueriesBeforeTheFirstExternalFile() {
  Rig clean(true, true, Answers({"PROCS", "ALL", "", "F", "N"}));
  clean.disk.AddFile("/c/PROCS.PRG", "no procedure here\r\n");
  EXPECT_EQ(clean.Run(), 0);
  return clean.disk.Calls(Operation::kQuerySpace);
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class RedirectedInMemoryFaults : public ::testing::TestWithParam<Row> {};

TEST_P(RedirectedInMemoryFaults, StopWithTheReportLineAndNoKeyPrompt) {
  const Row& row = GetParam();
  Rig rig(true, true, Answers(row.answers));
  row.fault(rig);
  EXPECT_EQ(rig.Run(), 255);
  const std::string dialogue = RedirectedDialogue(row.answers);
  const std::string& out = rig.streams.Output();
  ASSERT_EQ(out.substr(0, dialogue.size()), dialogue);
  EXPECT_TRUE(IsReportLine(out.substr(dialogue.size()), row.message)) << out;
  EXPECT_EQ(*rig.disk.FileBytes("/c/PROCS.PRG"), "PROCEDURE A\r\nx = 1\r\n");
  EXPECT_EQ(*rig.disk.FileBytes("/c/A.PRG"), "x = 1\r\n");
  EXPECT_EQ(rig.disk.OpenHandleCount(), 0);
  row.check(rig);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, RedirectedInMemoryFaults,
    ::testing::Values(
        Row{"PrinterNotReadyWithOutputRedirected", kToPrinter,
            [](Rig& rig) { rig.printer.FailByte(0, PrinterFault::kNotReady); }, "Device timeout",
            [](const Rig& rig) {
              EXPECT_EQ(rig.printer.Record().bytes, "");
              EXPECT_FALSE(rig.disk.Exists("/c/LINEVET.LST"));
            }},
        Row{"WriteProtectedMediumUnderTheListFile",
            {"PROCS", "ALL", "", "F", "N"},
            [](Rig& rig) {
              rig.disk.FailNth(Operation::kCreate, 1, FsError::kReadOnlyMedium, true);
              rig.disk.FailNth(Operation::kOpenWrite, 1, FsError::kReadOnlyMedium, true);
            },
            "Permission denied",
            [](const Rig& rig) { EXPECT_FALSE(rig.disk.Exists("/c/LINEVET.LST")); }},
        Row{"NoMediumAtTheProcedureFile",
            {"PROCS", "ALL", "", "F", "N"},
            [](Rig& rig) { rig.disk.FailNth(Operation::kQuerySpace, 1, FsError::kNoMedium, true); },
            "Disk not ready",
            [](const Rig& rig) { EXPECT_FALSE(rig.disk.Exists("/c/LINEVET.LST")); }},
        Row{"NoMediumAtTheFirstExternalFile",
            {"PROCS", "ALL", "", "F", "N"},
            [](Rig& rig) {
              rig.disk.FailNth(Operation::kQuerySpace, QueriesBeforeTheFirstExternalFile() + 1,
                               FsError::kNoMedium, true);
              // The drive is asked once per run: it is the file gone with the medium that
              // makes the program ask again.
              rig.disk.FailPath("/c/A.PRG", Operation::kStatus, FsError::kNotFound);
              rig.disk.FailPath("/c/A.PRG", Operation::kOpenRead, FsError::kNotFound);
            },
            "Disk not ready",
            [](const Rig& rig) {
              auto list = rig.disk.FileBytes("/c/LINEVET.LST");
              ASSERT_TRUE(list.has_value());
              EXPECT_TRUE(list->ends_with("\r\n\r\nLine     1:  Proc A       ")) << *list;
            }}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linevet::testing
