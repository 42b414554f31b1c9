// The Screen report as the terminal receives it, and as redirected standard output does.
#include <gtest/gtest.h>

#include <string>

#include "report/report_channel.h"
#include "support/in_memory_file_system.h"
#include "support/report_rig.h"

namespace linevet::report {
namespace {

struct ScreenReport {
  explicit ScreenReport(bool redirected) : rig(files, redirected) {
    rig.report.Open(OutputMode::kScreen);
  }
  testing::InMemoryFileSystem files;
  testing::ReportRig rig;
  testing::InMemoryStreams& streams = rig.streams;
  ReportChannel& report = rig.report;
};

TEST(ScreenReportTest, ControlBytesReachATerminalAsQuestionMarksAndAFileUnchanged) {
  struct Case {
    const char* what;
    std::string text;
    std::string at_terminal;
  };
  const Case cases[] = {
      {"erase display", "a\x1b[2Jb", "a?[2Jb"},
      {"window title", "\x1b]0;owned\x07", "?]0;owned\x07"},
      {"line moves and bell stay", "\r\n\b\t\x07", "\r\n\b\t\x07"},
      {"other controls", std::string("\x00\x01\x0b\x0c\x0e\x1a\x1f", 7), "???????"},
      {"DEL", "x\x7fy", "x?y"},
      // Without the terminal to tell its character set, none but ASCII is sent.
      {"high bytes", "\xc3\xa9\x9b", "???"},
  };
  for (const Case& c : cases) {
    ScreenReport terminal(false);
    terminal.report.WriteText(c.text, LineEnd::kEndLine);
    EXPECT_EQ(terminal.streams.Written(), c.at_terminal + "\r\n") << c.what;
    ScreenReport redirected(true);
    redirected.report.WriteText(c.text, LineEnd::kEndLine);
    EXPECT_EQ(redirected.streams.Written(), c.text + "\r\n") << c.what;
  }
}

// A procedure's prefix must be up while its comparison runs; a file keeps its blocks.
TEST(ScreenReportTest, EachItemIsOnTheTerminalWhenWritten) {
  ScreenReport terminal(false);
  terminal.report.WriteText("Line     1:  Proc A        ", LineEnd::kStayOnLine);
  EXPECT_EQ(terminal.streams.Output(), "Line     1:  Proc A        ");
  terminal.report.WriteField(12, 5);
  EXPECT_EQ(terminal.streams.Output(), terminal.streams.Written());

  ScreenReport redirected(true);
  redirected.report.WriteText("Line     1:  Proc A        ", LineEnd::kEndLine);
  EXPECT_EQ(redirected.streams.Output(), "");
  EXPECT_EQ(redirected.streams.Flushes(), 0u);
}

}  // namespace
}  // namespace linevet::report
