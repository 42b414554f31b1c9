// The whole run in process on the in-memory platform: what a person at the console sees when the
// report goes to the printer.
#include "run/main_flow.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expected_output.h"
#include "support/in_memory_rig.h"

namespace linevet::run {
namespace {

TEST(MainFlowTest, PrinterReportLeavesTheScreenAsTheDialogueLeftIt) {
  testing::InMemoryRig rig(false, false);
  rig.disk.AddFile("/c/PROCS.PRG", "PROCEDURE ONE\r\nA = 1\r\nPROCEDURE TWO\r\nB = 2\r\n");
  rig.disk.AddFile("/c/lib/one.prg", "A = 1\r\n");
  for (const char* answer : {"procs", "", "lib", "printer", "n"}) {
    rig.terminal.Type(answer);
    rig.terminal.Type("\r");
  }

  EXPECT_EQ(rig.Run(), 0);

  EXPECT_EQ(rig.printer.Record().bytes,
            testing::Lines({"******   LINEVET COMPARISON LIST   ******",
                            "Procedure file: PROCS.PRG", "External files: ALL in path LIB\\", "",
                            "Line     1:  Proc ONE      matches file",
                            "Line     3:  Proc TWO      file not found"}));
  EXPECT_EQ(rig.printer.Record().closes, 1);
  EXPECT_EQ(rig.streams.Written(), "");  // nothing reaches standard output, not even a bell
  // The fresh line at the end scrolled the screen by one: the fifth question stands in row 11.
  EXPECT_EQ(rig.terminal.Row(11), "Display all mismatches? (Y/N)     n" + std::string(45, ' '));
  for (int row = 12; row <= 25; ++row)
    EXPECT_EQ(rig.terminal.Row(row), std::string(80, ' ')) << row;
  // The cursor was placed on the last row, column 80, and then moved on to a fresh line.
  std::string last_placement;
  for (const std::string& call : rig.terminal.Journal()) {
    if (call.starts_with("cursor ")) last_placement = call;
  }
  EXPECT_EQ(last_placement, "cursor 25 80");
  EXPECT_EQ(rig.terminal.FreshLines(), 1);
  EXPECT_EQ(rig.terminal.Restores(), 1);
  EXPECT_TRUE(rig.process.InterruptKeysIgnored());
  EXPECT_EQ(rig.disk.OpenHandleCount(), 0);
}

}  // namespace
}  // namespace linevet::run
