// The Screen report on the controlling terminal: shown in its character set, 80 columns at most.
#include <gtest/gtest.h>

#include <string>

#include "common/channel_table.h"
#include "common/run_time_error.h"
#include "names/name_lookup.h"
#include "report/report_channel.h"
#include "report/report_layout.h"
#include "support/ctype_locale.h"
#include "support/in_memory_file_system.h"
#include "support/in_memory_printer.h"
#include "support/in_memory_streams.h"
#include "support/in_memory_terminal.h"
#include "support/raised.h"

namespace linevet::report {
namespace {

struct TerminalReport {
  TerminalReport(int columns, Charset charset, bool redirected = false)
      : terminal(25, columns), streams(false, redirected) {
    terminal.SetCharset(charset);
    report.Open(OutputMode::kScreen);
  }
  testing::InMemoryTerminal terminal;
  testing::InMemoryStreams streams;
  testing::InMemoryFileSystem files;
  testing::InMemoryPrinterPort printer;
  ChannelTable channels;
  names::NameLookup names{files};
  ReportChannel report{{streams, printer, files, names, &terminal}, channels};
};

std::string Rule(int cells) {
  std::string rule;
  for (int i = 0; i < cells; ++i) rule += "─";
  return rule;
}

TEST(ScreenOnTerminalTest, EachItemInTheTerminalsCharacterSet) {
  struct Case {
    const char* what;
    Charset charset;
    std::string item;
    std::string sent;
  };
  const Case cases[] = {
      {"box drawing", Charset::kUtf8, std::string(69, '\xc4'), Rule(69)},
      {"UTF-8 as itself", Charset::kUtf8, "Größe", "Größe"},
      {"C1 bytes", Charset::kUtf8, "\x9b\x9d", "¢¥"},
      {"not UTF-8", Charset::kOther,
       "Gr\xc3\xb6\xc3\x9f"
       "e\x9b",
       "Gr????e?"},
  };
  testing::CtypeLocale utf8("C.UTF-8");
  if (!utf8.Active()) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const Case& c : cases) {
    TerminalReport screen(80, c.charset);
    screen.report.WriteText(c.item, LineEnd::kEndLine);
    EXPECT_EQ(screen.streams.Output(), c.sent + "\r\n") << c.what;
    TerminalReport redirected(80, c.charset, true);
    redirected.report.WriteText(c.item, LineEnd::kEndLine);
    EXPECT_EQ(redirected.streams.Written(), c.item + "\r\n") << c.what;
  }
}

// Items of one line: the row ends at column 80 on a window of 200, as on the PC.
TEST(ScreenOnTerminalTest, RowsEndAtColumn80OfAWiderWindow) {
  const std::string prefix = " Proc    1 ";
  const std::string text(140, 'x');
  for (int columns : {80, 200, 60}) {
    TerminalReport screen(columns, Charset::kOther);
    screen.report.WriteText(prefix, LineEnd::kStayOnLine);
    screen.report.WriteText(text, LineEnd::kEndLine);
    const std::string line = prefix + text + "\r\n";
    const std::string sent = columns > 80 ? line.substr(0, 80) + "\r\n" + line.substr(80) : line;
    EXPECT_EQ(screen.streams.Output(), sent) << columns;
  }
}

// The verdict stands in one column after any name: a name shown as UTF-8 is padded by its cells
// on the screen; a redirected output, like the list file and the printer, is padded by bytes.
TEST(ScreenOnTerminalTest, ANameIsPaddedByItsCellsOnTheScreenByItsBytesElsewhere) {
  struct Case {
    const char* what;
    Charset charset;
    bool redirected;
    std::string sent;
  };
  const Case cases[] = {
      {"UTF-8 screen", Charset::kUtf8, false, "Line     1:  Proc CAFÉ     matches file\r\n"},
      {"code page glyphs", Charset::kOther, false, "Line     1:  Proc CAF??    matches file\r\n"},
      {"redirected", Charset::kUtf8, true, "Line     1:  Proc CAFÉ    matches file\r\n"},
  };
  testing::CtypeLocale utf8("C.UTF-8");
  if (!utf8.Active()) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const Case& c : cases) {
    TerminalReport screen(80, c.charset, c.redirected);
    WriteProcPrefix(screen.report, 1, "CAFÉ");
    WriteVerdict(screen.report, CompareStatus::kTogether, 0);
    EXPECT_EQ(screen.streams.Written(), c.sent) << c.what;
  }
}

// A lone LF keeps its column once the screen's modes are on, and the rows still end at column 80
// of a wider window; where the terminal turns it into CR LF it starts the row afresh.
TEST(ScreenOnTerminalTest, ALoneLineFeedKeepsItsColumnOnTheScreen) {
  const std::string text = std::string(70, 'x') + "\n" + std::string(15, 'y');
  for (bool screen_modes : {true, false}) {
    TerminalReport screen(200, Charset::kOther);
    if (screen_modes) screen.terminal.BeginScreen();
    screen.report.WriteText(text, LineEnd::kEndLine);
    const std::string sent = screen_modes ? std::string(70, 'x') + "\n" + std::string(10, 'y') +
                                                "\r\n" + std::string(5, 'y') + "\r\n"
                                          : text + "\r\n";
    EXPECT_EQ(screen.streams.Output(), sent) << screen_modes;
  }
}

// Each item reaches the terminal in one write, its line end with it.
TEST(ScreenOnTerminalTest, EachItemIsOneWrite) {
  TerminalReport screen(80, Charset::kOther);
  screen.report.WriteText(" Proc", LineEnd::kStayOnLine);
  screen.report.WriteField(4, 5);
  screen.report.WriteText("X = Y + 1", LineEnd::kEndLine);
  screen.report.WriteInteger(2, LineEnd::kEndLine);
  EXPECT_EQ(screen.streams.DeviceWrites(), 4u);
  EXPECT_EQ(screen.streams.Output(), " Proc    4X = Y + 1\r\n 2 \r\n");
}

// A failure found by that flush is reported as any write's (see the report channel's tests).
TEST(ScreenOnTerminalTest, CloseWritesOutWhatIsGathered) {
  TerminalReport redirected(80, Charset::kOther, true);
  redirected.report.WriteText("abc", LineEnd::kEndLine);
  EXPECT_EQ(redirected.streams.Output(), "");
  EXPECT_EQ(testing::ErrorOf([&] { redirected.channels.CloseAll(); }), 0);
  EXPECT_EQ(redirected.streams.Output(), "abc\r\n");
}

}  // namespace
}  // namespace linevet::report
