// The Screen report on the controlling terminal: shown in its character set, 80 columns at most.
#include <gtest/gtest.h>

#include <string>

#include "common/channel_table.h"
#include "common/run_time_error.h"
#include "names/name_lookup.h"
#include "report/report_channel.h"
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
