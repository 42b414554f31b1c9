#include "report/report_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_output.h"
#include "support/in_memory_file_system.h"
#include "support/report_rig.h"

namespace linevet::report {
namespace {

using testing::Lines;
using testing::Printable;

void WriteDemoHeader(ReportChannel& report, const char* proc_name,
                     std::string_view ext_path = "C:\\SRC\\") {
  WriteReportHeader(report, "DEMO.PRG", proc_name, ext_path);
}

// Each piece on its own, from the start of a line on the screen and in the list file; the order
// the engine writes them in is the demo report's to show (tests/compare).
struct Piece {
  const char* title;
  std::function<void(ReportChannel&)> write;
  std::string expected;
};

void ExpectPieces(const std::vector<Piece>& pieces) {
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.title);
    testing::InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kScreen);
    piece.write(rig.report);
    EXPECT_EQ(rig.streams.Written(), piece.expected);
    testing::ReportRig list(files);
    list.report.Open(OutputMode::kFile);
    piece.write(list.report);
    list.channels.CloseAll();
    EXPECT_EQ(files.FileBytes(files.PathOf(files.Root()) + "/LINEVET.LST"), piece.expected);
  }
}

TEST(ReportLayoutTest, HeaderLines) {
  ExpectPieces({
      {"all", [](ReportChannel& r) { WriteDemoHeader(r, "ALL"); },
       Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: DEMO.PRG",
              "External files: ALL in path C:\\SRC\\", ""})},
      {"single", [](ReportChannel& r) { WriteDemoHeader(r, "CALC"); },
       Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: DEMO.PRG",
              "External files: CALC in path C:\\SRC\\", ""})},
      {"empty answers", [](ReportChannel& r) { WriteReportHeader(r, "C:\\P.PRG", "", ""); },
       Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: C:\\P.PRG",
              "External files:  in path ", ""})},
  });
}

TEST(ReportLayoutTest, ProcedureLineStaysOpenAfterNameAndNumberOfEveryWidth) {
  ExpectPieces({
      {"short name", [](ReportChannel& r) { WriteProcPrefix(r, 1, "OPENDB"); },
       "Line     1:  Proc OPENDB  "},
      {"eight", [](ReportChannel& r) { WriteProcPrefix(r, 17, "PRINTRPT"); },
       "Line    17:  Proc PRINTRPT"},
      {"nine", [](ReportChannel& r) { WriteProcPrefix(r, 5, "LONGNAME1"); },
       "Line     5:  Proc LONGNAME1"},
      {"empty", [](ReportChannel& r) { WriteProcPrefix(r, 5, ""); }, "Line     5:  Proc         "},
      {"five digits", [](ReportChannel& r) { WriteProcPrefix(r, 12345, "A"); },
       "Line 12345:  Proc A       "},
      {"six digits", [](ReportChannel& r) { WriteProcPrefix(r, 123456, "B"); },
       "Line123456:  Proc B       "},
  });
}

TEST(ReportLayoutTest, MismatchHeadingAndPairs) {
  ExpectPieces({
      {"heading", [](ReportChannel& r) { WriteMismatchHeading(r); }, " mismatches:\r\n"},
      {"pair", [](ReportChannel& r) { WriteMismatchPair(r, 4, "X = Y + 1", 4, "X = Y + 2"); },
       " Proc    4 X = Y + 1\r\n File    4 X = Y + 2\r\n"},
      {"five digits", [](ReportChannel& r) { WriteMismatchPair(r, 12345, "X", 32767, "Y"); },
       " Proc12345 X\r\n File32767 Y\r\n"},
      {"too wide for the field",
       [](ReportChannel& r) { WriteMismatchPair(r, -10000, "", 40000, "Z"); },
       " Proc%-10000 \r\n File40000 Z\r\n"},
      {"tab kept", [](ReportChannel& r) { WriteMismatchPair(r, 1, "\t", 1, "Y"); },
       " Proc    1 \t\r\n File    1 Y\r\n"},
  });
}

TEST(ReportLayoutTest, LongPairsAreBrokenOnThePrinter) {
  testing::InMemoryFileSystem files;
  testing::ReportRig rig(files);
  const std::string proc_text = Printable(75, 'P');
  const std::string file_text = Printable(90, 'F');
  rig.report.Open(OutputMode::kPrinter);
  rig.report.SetWidth(80);
  WriteMismatchPair(rig.report, 4, proc_text, 4, file_text);
  rig.channels.CloseAll();

  EXPECT_EQ(rig.printer.Record().bytes, Lines({" Proc    4 ", proc_text, " File    4 ",
                                               file_text.substr(0, 80), file_text.substr(80)}));
}

TEST(ReportLayoutTest, ProcedureNotFound) {
  testing::InMemoryFileSystem files;
  testing::ReportRig screen(files);
  screen.report.Open(OutputMode::kScreen);
  WriteProcNotFound(screen.report);
  EXPECT_EQ(screen.streams.Written(), "Procedure not found in file\r\n");

  testing::ReportRig list(files);
  list.report.Open(OutputMode::kFile);
  WriteDemoHeader(list.report, "NOSUCH");
  WriteProcNotFound(list.report);
  list.channels.CloseAll();
  EXPECT_EQ(files.FileBytes(files.PathOf(files.Root()) + "/LINEVET.LST"),
            Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: DEMO.PRG",
                   "External files: NOSUCH in path C:\\SRC\\", "", "Procedure not found in file"}));
}

TEST(ReportLayoutTest, VerdictLines) {
  struct Case {
    CompareStatus status;
    std::int64_t count;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {CompareStatus::kTogether, 0, " matches file\r\n"},
      {CompareStatus::kProcShorter, 0, " is shorter than file\r\n"},
      {CompareStatus::kProcLonger, 0, " is longer than file\r\n"},
      {CompareStatus::kFileMissing, 0, " file not found\r\n"},
      {CompareStatus::kTogether, 1, " Lines mismatching = 1 \r\n"},
      {CompareStatus::kProcShorter, 1,
       " Lines mismatching = 1 \r\n (Proc is shorter than file)\r\n"},
      {CompareStatus::kProcLonger, 1, " Lines mismatching = 1 \r\n (Proc is longer than file)\r\n"},
      {CompareStatus::kProcShorter, 12,
       " Lines mismatching = 12 \r\n (Proc is shorter than file)\r\n"},
      {CompareStatus::kProcLonger, 40000,
       " Lines mismatching = 40000 \r\n (Proc is longer than file)\r\n"},
  };
  // The same lines on the screen and in the list file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    testing::InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kScreen);
    WriteVerdict(rig.report, c.status, c.count);
    EXPECT_EQ(rig.streams.Written(), c.expected);
    testing::ReportRig list(files);
    list.report.Open(OutputMode::kFile);
    WriteVerdict(list.report, c.status, c.count);
    list.channels.CloseAll();
    EXPECT_EQ(files.FileBytes(files.PathOf(files.Root()) + "/LINEVET.LST"), c.expected);
  }
}

TEST(ReportLayoutTest, LongHeaderLineIsBrokenOnThePrinter) {
  testing::InMemoryFileSystem files;
  testing::ReportRig rig(files);
  const std::string ext_path = "C:\\" + Printable(70) + "\\";
  rig.report.Open(OutputMode::kPrinter);
  rig.report.SetWidth(80);
  WriteDemoHeader(rig.report, "ALL", ext_path);
  const std::string third = "External files: ALL in path " + ext_path;
  EXPECT_EQ(rig.printer.Record().bytes,
            Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: DEMO.PRG",
                   third.substr(0, 80), third.substr(80), ""}));
}

}  // namespace
}  // namespace linevet::report
