/*
 * Drives a report channel bound to the screen or the printer and compares the bytes that come out,
 * the error raised, and whether the channel is still bound afterwards. Writes go through the
 * report object, while opening binds it in a channel table whose CloseAll ends the job. The screen
 * cases expect bytes to pass through unbroken; the printer cases expect a column count that moves
 * items and splits long ones. Most table-driven tests build a new rig per row, because written
 * bytes accumulate and an armed fault would otherwise leak into the next row.
 */
#include "report/report_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/in_memory_file_system.h"
#include "support/report_rig.h"

namespace linevet::report {
namespace {

using platform::PrinterFault;
using testing::ErrorOf;
using testing::Printable;

// The plain form puts a space or a minus sign before the digits and one space after them. The
// field form right-aligns without a trailing space, and a number too wide for its field is written
// whole behind a percent sign: -10000 needs six characters, so it fills a field of 6 but becomes
// %-10000 in a field of 5.
TEST(NumberFormatTest, PlainAndFieldForms) {
  struct Case {
    std::int64_t value;
    const char* plain;
    const char* field6;
    const char* field5;
  };
  const std::vector<Case> cases = {
      {0, " 0 ", "     0", "    0"},
      {7, " 7 ", "     7", "    7"},
      {1, " 1 ", "     1", "    1"},
      {-5, "-5 ", "    -5", "   -5"},
      {-12, "-12 ", "   -12", "  -12"},
      {-1234, "-1234 ", " -1234", "-1234"},
      {32767, " 32767 ", " 32767", "32767"},
      {-10000, "-10000 ", "-10000", "%-10000"},
      {-32768, "-32768 ", "-32768", "%-32768"},
      {40000, " 40000 ", " 40000", "40000"},
      {123456, " 123456 ", "123456", "%123456"},
      {-1000000, "-1000000 ", "%-1000000", "%-1000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testing::InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kScreen);
    rig.report.WriteInteger(c.value, LineEnd::kStayOnLine);
    // Written() returns everything since the rig was built, so each later expectation repeats the
    // earlier pieces in front of the new one.
    EXPECT_EQ(rig.streams.Written(), c.plain);
    rig.report.WriteField(c.value, 6);
    EXPECT_EQ(rig.streams.Written(), std::string(c.plain) + c.field6);
    rig.report.WriteField(c.value, 5);
    EXPECT_EQ(rig.streams.Written(), std::string(c.plain) + c.field6 + c.field5);
  }
}

class ReportChannelTest : public ::testing::Test {
 protected:
  // Must stay declared before rig_, whose initializer takes a reference to it.
  testing::InMemoryFileSystem files_;
  testing::ReportRig rig_{files_};
  ReportChannel& report_ = rig_.report;
};

TEST_F(ReportChannelTest, ScreenTakesEveryByteUnchangedAndNeverBreaks) {
  report_.Open(OutputMode::kScreen);
  report_.SetWidth(80);
  const std::string long_line = Printable(200);
  report_.WriteText(long_line, LineEnd::kEndLine);
  // The control bytes follow a finished line and must come out as they are: no LF is added after
  // the CR, unlike on the printer.
  report_.WriteText(std::string("\x1A\t\r\b\n", 5), LineEnd::kStayOnLine);
  report_.WriteInteger(-5, LineEnd::kStayOnLine);
  report_.WriteField(3, 5);
  report_.WriteText("", LineEnd::kEndLine);
  rig_.channels.CloseAll();

  // The five spaces between -5 and 3 are the integer's trailing space plus the four that pad 3 to
  // a field of 5.
  EXPECT_EQ(rig_.streams.Written(), long_line + "\r\n\x1A\t\r\b\n-5     3\r\n");
  EXPECT_FALSE(rig_.channels.IsBound(ReportChannel::kChannelNumber));
  EXPECT_EQ(rig_.printer.Record().opens, 0);
  EXPECT_TRUE(files_.AccessLog().empty());
}

TEST_F(ReportChannelTest, OtherModeValuesMeanTheScreen) {
  // A value outside the named modes must still bind an output channel, and one without an
  // identity.
  report_.Open(static_cast<OutputMode>(7));
  Channel* bound = rig_.channels.Get(ReportChannel::kChannelNumber);
  ASSERT_NE(bound, nullptr);
  EXPECT_TRUE(bound->IsOutput());
  EXPECT_FALSE(bound->Identity().has_value());
  report_.WriteInteger(12, LineEnd::kEndLine);
  EXPECT_EQ(rig_.streams.Written(), " 12 \r\n");
}

TEST_F(ReportChannelTest, FailedStandardOutputIsADeviceError) {
  // The first text uses 5 of the 10 bytes allowed; the second brings 10 more plus its line end, so
  // the limit is crossed inside that call.
  rig_.streams.FailOutputAfter(10);
  report_.Open(OutputMode::kScreen);
  report_.WriteText("12345", LineEnd::kStayOnLine);
  EXPECT_EQ(ErrorOf([&] { report_.WriteText("1234567890", LineEnd::kEndLine); }), kDeviceIoError);
  // A failed standard output has had its one report: closing only releases the channel.
  EXPECT_EQ(ErrorOf([&] { rig_.channels.CloseAll(); }), 0);
}

TEST_F(ReportChannelTest, TheCloseFlushesAndReportsAFailedFlush) {
  // The text is only gathered at first, so WriteText succeeds and the armed failure shows when
  // CloseAll flushes. The channel must be released even though that close raises.
  rig_.streams.FailDeviceWrite(1);
  report_.Open(OutputMode::kScreen);
  report_.WriteText("12345", LineEnd::kStayOnLine);
  EXPECT_EQ(ErrorOf([&] { rig_.channels.CloseAll(); }), kDeviceIoError);
  EXPECT_FALSE(rig_.channels.IsBound(ReportChannel::kChannelNumber));
}

TEST_F(ReportChannelTest, ChannelMisuseGetsClearErrors) {
  EXPECT_EQ(ErrorOf([&] { report_.WriteText("x", LineEnd::kEndLine); }), kBadFileNameOrNumber);
  report_.Open(OutputMode::kScreen);
  EXPECT_EQ(ErrorOf([&] { report_.Open(OutputMode::kScreen); }), kFileAlreadyOpen);
  // 0 and 256 lie just outside the accepted widths; 255 is still valid and means unlimited on the
  // printer.
  EXPECT_EQ(ErrorOf([&] { report_.SetWidth(0); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([&] { report_.SetWidth(256); }), kIllegalFunctionCall);
  rig_.channels.CloseAll();
  EXPECT_EQ(ErrorOf([&] { report_.WriteField(1, 6); }), kBadFileNameOrNumber);
  // None of the refused calls may leave a byte behind, not even the writes made before the open
  // and after the close.
  EXPECT_TRUE(rig_.streams.Written().empty());
}

// What the printer receives for a sequence of writes at width 80.
TEST_F(ReportChannelTest, PrinterFitRuleAndLineBreaking) {
  using Writes = std::function<void(ReportChannel&)>;
  // The rule behind the expected bytes: an item that starts past column 0 and would end beyond the
  // width goes to a new line first. Separately, CR LF follows as soon as the column reaches the
  // width, even if the item's own line end comes next.
  struct Case {
    const char* name;
    Writes writes;
    std::string expected;
  };
  const std::string p75 = Printable(75), p80 = Printable(80), p90 = Printable(90);
  const std::string p300 = Printable(300);
  const std::vector<Case> cases = {
      {"empty text with line end", [](ReportChannel& r) { r.WriteText("", LineEnd::kEndLine); },
       "\r\n"},
      {"80 bytes and the line end give CR LF twice",
       [&](ReportChannel& r) { r.WriteText(p80, LineEnd::kEndLine); }, p80 + "\r\n\r\n"},
      {"75 bytes at column 11 start a new line",
       [&](ReportChannel& r) {
         // 11 + 75 = 86 exceeds 80, so the text moves down whole and the prefix keeps its trailing
         // space.
         r.WriteText(" Proc    4 ", LineEnd::kStayOnLine);
         r.WriteText(p75, LineEnd::kEndLine);
       },
       " Proc    4 \r\n" + p75 + "\r\n"},
      {"69 bytes at column 11 still fit",
       [&](ReportChannel& r) {
         // 11 + 69 = 80 just fits. Reaching column 80 gives one CR LF and the line end a second.
         r.WriteText(" Proc    4 ", LineEnd::kStayOnLine);
         r.WriteText(p75.substr(0, 69), LineEnd::kEndLine);
       },
       " Proc    4 " + p75.substr(0, 69) + "\r\n\r\n"},
      {"90 bytes at column 0 are broken after the 80th",
       [&](ReportChannel& r) { r.WriteText(p90, LineEnd::kEndLine); },
       p90.substr(0, 80) + "\r\n" + p90.substr(80) + "\r\n"},
      {"256 bytes or more at column 1 start a new line, then break",
       [&](ReportChannel& r) {
         // 1 + 256 passes 80, so the item moves down and is then cut into 80, 80, 80 and 16 bytes.
         r.WriteText("x", LineEnd::kStayOnLine);
         r.WriteText(p300.substr(0, 256), LineEnd::kStayOnLine);
       },
       "x\r\n" + p300.substr(0, 80) + "\r\n" + p300.substr(80, 80) + "\r\n" + p300.substr(160, 80) +
           "\r\n" + p300.substr(240, 16)},
      {"a tab does not count, so the 80th printable byte comes after it",
       [&](ReportChannel& r) { r.WriteText(p80.substr(0, 79) + "\tZ", LineEnd::kEndLine); },
       p80.substr(0, 79) + "\tZ\r\n\r\n"},
      {"a CR inside a text resets the column and brings an LF",
       [&](ReportChannel& r) {
         // After the CR the column restarts, so "def" leaves it at 3 and 77 more bytes reach
         // exactly 80.
         r.WriteText("abc\rdef", LineEnd::kStayOnLine);
         r.WriteText(p80.substr(0, 77), LineEnd::kStayOnLine);
       },
       "abc\r\ndef" + p80.substr(0, 77) + "\r\n"},
      {"an LF inside a text is written and keeps the column",
       [&](ReportChannel& r) {
         // The LF does not reset the column, which stands at 4 after "cd"; 4 + 77 = 81, so the
         // next item moves down.
         r.WriteText("ab\ncd", LineEnd::kStayOnLine);
         r.WriteText(p80.substr(0, 77), LineEnd::kStayOnLine);
       },
       "ab\ncd\r\n" + p80.substr(0, 77)},
      {"a backspace takes one off the column",
       [&](ReportChannel& r) {
         // 70 bytes less one for the backspace leave column 69, and 11 more reach exactly 80.
         // Without the decrement the item would be moved.
         r.WriteText(p80.substr(0, 70) + "\b", LineEnd::kStayOnLine);
         r.WriteText("12345678901", LineEnd::kStayOnLine);
       },
       p80.substr(0, 70) + "\b12345678901\r\n"},
      {"a text ending in CR and the line end give two line ends",
       [](ReportChannel& r) { r.WriteText("a\r", LineEnd::kEndLine); }, "a\r\n\r\n"},
      {"a field is never moved but its bytes count",
       [&](ReportChannel& r) {
         // Two digits fill columns 79 and 80, then the break comes in the middle of the number.
         r.WriteText(p80.substr(0, 78), LineEnd::kStayOnLine);
         r.WriteField(123456, 6);
       },
       p80.substr(0, 78) + "12\r\n3456"},
      {"an integer is moved by the fit rule",
       [&](ReportChannel& r) {
         // The integer is three bytes with its spaces, and 78 + 3 = 81, so it moves down as a
         // whole.
         r.WriteText(p80.substr(0, 78), LineEnd::kStayOnLine);
         r.WriteInteger(5, LineEnd::kEndLine);
       },
       p80.substr(0, 78) + "\r\n 5 \r\n"},
      {"width 255 is unlimited",
       [&](ReportChannel& r) {
         // Neither the fit rule nor the break applies, although the line grows to 301 bytes.
         r.SetWidth(255);
         r.WriteText("x", LineEnd::kStayOnLine);
         r.WriteText(p300, LineEnd::kEndLine);
       },
       "x" + p300 + "\r\n"},
      {"a narrower width breaks sooner and moves items past it",
       [&](ReportChannel& r) {
         // Changing the width writes nothing itself. The column stays at 30, already past 20, so
         // the next item starts a new line.
         r.WriteText(p80.substr(0, 30), LineEnd::kStayOnLine);
         r.SetWidth(20);
         r.WriteText("ab", LineEnd::kStayOnLine);
       },
       p80.substr(0, 30) + "\r\nab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kPrinter);
    rig.report.SetWidth(80);
    c.writes(rig.report);
    rig.channels.CloseAll();
    EXPECT_EQ(rig.printer.Record().bytes, c.expected);
    EXPECT_EQ(rig.printer.Record().writes, c.expected.size());  // one call per byte
    EXPECT_EQ(rig.printer.Record().closes, 1);
  }
}

TEST_F(ReportChannelTest, PrinterWidthIs80FromTheOpen) {
  // No SetWidth here, unlike the table above: the 80 must come from Open itself.
  report_.Open(OutputMode::kPrinter);
  report_.WriteText(Printable(81), LineEnd::kStayOnLine);
  EXPECT_EQ(rig_.printer.Record().bytes, Printable(80) + "\r\n" + Printable(81).substr(80));
}

TEST_F(ReportChannelTest, PrinterFaultsRaiseOnceAndCloseQuietly) {
  struct Case {
    PrinterFault fault;
    int expected;
  };
  const std::vector<Case> cases = {
      {PrinterFault::kNotReady, kDeviceTimeout},        {PrinterFault::kOutOfPaper, kOutOfPaper},
      {PrinterFault::kWriteFault, kDeviceFault},        {PrinterFault::kOther, kDeviceIoError},
      {PrinterFault::kUnavailable, kDeviceUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    testing::InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.printer.FailByte(0, c.fault);
    // The close is armed with the same fault to prove that it stays silent once a write has
    // raised. The printer is still closed once, and after the failing first byte no other byte is
    // tried.
    rig.printer.FailClose(c.fault);
    rig.report.Open(OutputMode::kPrinter);
    rig.report.SetWidth(80);
    EXPECT_EQ(ErrorOf([&] { rig.report.WriteText("HEADER", LineEnd::kEndLine); }), c.expected);
    EXPECT_EQ(ErrorOf([&] { rig.channels.CloseAll(); }), 0);
    EXPECT_EQ(rig.printer.Record().writes, 1u);
    EXPECT_EQ(rig.printer.Record().closes, 1);
    EXPECT_FALSE(rig.printer.Record().open);
  }
}

TEST_F(ReportChannelTest, PrinterFaultInTheMiddleKeepsWhatWasPrinted) {
  // Bytes count from 0: "abc" with CR LF takes 0 to 4, "d" is 5, and "e" is the one that fails.
  rig_.printer.FailByte(6, PrinterFault::kOutOfPaper);
  report_.Open(OutputMode::kPrinter);
  report_.WriteText("abc", LineEnd::kEndLine);
  EXPECT_EQ(ErrorOf([&] { report_.WriteText("defg", LineEnd::kEndLine); }), kOutOfPaper);
  EXPECT_EQ(rig_.printer.Record().bytes, "abc\r\nd");
}

TEST_F(ReportChannelTest, PrinterOpenAndCloseFailures) {
  // A failed open must leave the channel unbound, with nothing sent to the printer.
  rig_.printer.FailOpen(PrinterFault::kUnavailable);
  EXPECT_EQ(ErrorOf([&] { report_.Open(OutputMode::kPrinter); }), kDeviceUnavailable);
  EXPECT_FALSE(rig_.channels.IsBound(ReportChannel::kChannelNumber));
  EXPECT_EQ(rig_.printer.Record().writes, 0u);

  // Finishing the job can fail too, and must not pass as success.
  testing::InMemoryFileSystem files;
  testing::ReportRig rig(files);
  // No write failed before this close, so its fault has not been reported yet and must be raised,
  // unlike after a failed write.
  rig.printer.FailClose(PrinterFault::kNotReady);
  rig.report.Open(OutputMode::kPrinter);
  rig.report.WriteText("x", LineEnd::kEndLine);
  EXPECT_EQ(ErrorOf([&] { rig.channels.CloseAll(); }), kDeviceTimeout);
  EXPECT_FALSE(rig.channels.IsBound(ReportChannel::kChannelNumber));
  EXPECT_EQ(rig.printer.Record().closes, 1);
}

}  // namespace
}  // namespace linevet::report
