// The whole run in process on the in-memory platform: what a person at the console sees when the
// report goes to the printer.
#include "run/main_flow.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expected_output.h"
#include "support/in_memory_file_system.h"
#include "support/in_memory_printer.h"
#include "support/in_memory_process.h"
#include "support/in_memory_streams.h"
#include "support/in_memory_terminal.h"

namespace linevet::run {
namespace {

TEST(MainFlowTest, PrinterReportLeavesTheScreenAsTheDialogueLeftIt) {
  testing::InMemoryTerminal terminal;
  testing::InMemoryStreams streams(false, false);
  testing::InMemoryFileSystem disk("/c");
  testing::InMemoryPrinterPort printer;
  testing::InMemoryProcess process;
  disk.AddFile("/c/PROCS.PRG", "PROCEDURE ONE\r\nA = 1\r\nPROCEDURE TWO\r\nB = 2\r\n");
  disk.AddFile("/c/lib/one.prg", "A = 1\r\n");
  for (const char* answer : {"procs", "", "lib", "printer", "n"}) {
    terminal.Type(answer);
    terminal.Type("\r");
  }

  platform::Platform platform{terminal, streams, disk, printer, process};
  EXPECT_EQ(RunLinevet(platform), 0);

  EXPECT_EQ(printer.Record().bytes,
            testing::Lines({"******   LINEVET COMPARISON LIST   ******",
                            "Procedure file: PROCS.PRG", "External files: ALL in path LIB\\", "",
                            "Line     1:  Proc ONE      matches file",
                            "Line     3:  Proc TWO      file not found"}));
  EXPECT_EQ(printer.Record().closes, 1);
  EXPECT_EQ(streams.Written(), "");  // nothing reaches standard output, not even a bell
  // The fresh line at the end scrolled the screen by one: the fifth question stands in row 11.
  EXPECT_EQ(terminal.Row(11), "Display all mismatches? (Y/N)     n" + std::string(45, ' '));
  for (int row = 12; row <= 25; ++row) EXPECT_EQ(terminal.Row(row), std::string(80, ' ')) << row;
  // The cursor was placed on the last row, column 80, and then moved on to a fresh line.
  std::string last_placement;
  for (const std::string& call : terminal.Journal()) {
    if (call.starts_with("cursor ")) last_placement = call;
  }
  EXPECT_EQ(last_placement, "cursor 25 80");
  EXPECT_EQ(terminal.FreshLines(), 1);
  EXPECT_EQ(terminal.Restores(), 1);
  EXPECT_TRUE(process.InterruptKeysIgnored());
  EXPECT_EQ(disk.OpenHandleCount(), 0);
}

}  // namespace
}  // namespace linevet::run
