#include "report/report_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/real_file_system.h"
#include "report_rig.h"
#include "support/expected_output.h"
#include "support/in_memory_file_system.h"
#include "support/temp_directory.h"

namespace linevet::report {
namespace {

using testing::Lines;
using testing::Printable;

struct Pair {
  std::int64_t proc_line;
  Text proc_text;
  std::int64_t file_line;
  Text file_text;
};

struct Entry {
  std::int64_t proc_file_line;
  Text name;
  CompareStatus status;
  std::vector<Pair> pairs;
};

// The writes the scanner and comparator make for one procedure.
void WriteEntry(ReportChannel& report, const Entry& entry, bool show_all) {
  WriteProcPrefix(report, entry.proc_file_line, entry.name);
  RunState state;
  state.Status = entry.status;
  for (const Pair& pair : entry.pairs) {
    if (state.MismatchCount == 0) WriteMismatchHeading(report);
    ++state.MismatchCount;
    state.ProcLine = pair.proc_line;
    state.ProcText = pair.proc_text;
    state.FileLine = pair.file_line;
    state.FileText = pair.file_text;
    if (show_all) WriteMismatchPair(report, state);
  }
  WriteVerdict(report, state);
}

const std::vector<Entry>& DemoEntries() {
  static const std::vector<Entry> entries = {
      {1, "OPENDB", CompareStatus::kTogether, {}},
      {9, "SAVEREC", CompareStatus::kProcShorter, {}},
      {17, "PRINTRPT", CompareStatus::kProcLonger, {}},
      {30, "HELP", CompareStatus::kFileMissing, {}},
      {41,
       "CALC",
       CompareStatus::kProcShorter,
       {{4, "X = Y + 1", 4, "X = Y + 2"}, {7, "RETURN X", 8, "RETURN Y"}}},
      {60, "TOTALS", CompareStatus::kTogether, {{3, "TOTAL = 0", 3, "TOTAL = 1"}}},
  };
  return entries;
}

RunSettings DemoSettings(OutputMode mode, const char* proc_name) {
  RunSettings settings;
  settings.ProcFileName = "DEMO.PRG";
  settings.ProcName = proc_name;
  settings.ExtPath = "C:\\SRC\\";
  settings.Mode = mode;
  settings.ShowAll = true;
  return settings;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ReportLayoutTest, AllModeToTheListFile) {
  testing::TempDirectory dir;
  platform::RealFileSystem files(dir.path());
  testing::ReportRig rig(files);
  const RunSettings settings = DemoSettings(OutputMode::kFile, "ALL");
  rig.report.Open(OutputMode::kFile);
  WriteReportHeader(rig.report, settings);
  for (const Entry& entry : DemoEntries()) WriteEntry(rig.report, entry, settings.ShowAll);
  rig.channels.CloseAll();

  const std::string expected = Lines(testing::DemoFileReport());
  EXPECT_EQ(expected.size(), 579u);
  EXPECT_EQ(ReadWhole(dir.path() + "/LINEVET.LST"), expected);
}

TEST(ReportLayoutTest, AllModeToTheScreenWithoutPairs) {
  testing::InMemoryFileSystem files;
  testing::ReportRig rig(files);
  rig.report.Open(OutputMode::kScreen);
  rig.report.SetWidth(80);
  for (const Entry& entry : DemoEntries()) WriteEntry(rig.report, entry, false);
  rig.channels.CloseAll();

  EXPECT_EQ(rig.streams.Written(), Lines(testing::DemoScreenReport()));
}

TEST(ReportLayoutTest, SingleModeToThePrinterBreaksLongPairs) {
  testing::InMemoryFileSystem files;
  testing::ReportRig rig(files);
  const std::string proc_text = Printable(75, 'P');
  const std::string file_text = Printable(90, 'F');
  rig.report.Open(OutputMode::kPrinter);
  rig.report.SetWidth(80);
  WriteReportHeader(rig.report, DemoSettings(OutputMode::kPrinter, "CALC"));
  WriteEntry(rig.report, {41, "CALC", CompareStatus::kTogether, {{4, proc_text, 4, file_text}}},
             true);
  rig.channels.CloseAll();

  EXPECT_EQ(rig.printer.Record().bytes, testing::DemoPrinterReport(proc_text, file_text));
}

TEST(ReportLayoutTest, ProcedureNotFound) {
  testing::InMemoryFileSystem files;
  testing::ReportRig screen(files);
  screen.report.Open(OutputMode::kScreen);
  WriteProcNotFound(screen.report);
  EXPECT_EQ(screen.streams.Written(), "Procedure not found in file\r\n");

  testing::ReportRig list(files);
  list.report.Open(OutputMode::kFile);
  WriteReportHeader(list.report, DemoSettings(OutputMode::kFile, "NOSUCH"));
  WriteProcNotFound(list.report);
  list.channels.CloseAll();
  EXPECT_EQ(files.FileBytes(files.RootDirectory() + "/LINEVET.LST"),
            Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: DEMO.PRG",
                   "External files: NOSUCH in path C:\\SRC\\", "", "Procedure not found in file"}));
}

TEST(ReportLayoutTest, NamesAndLineNumbersOfEveryWidth) {
  struct Case {
    Entry entry;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{5, "LONGNAME1", CompareStatus::kTogether, {}},
       "Line     5:  Proc LONGNAME1 matches file\r\n"},
      {{5, "", CompareStatus::kTogether, {}}, "Line     5:  Proc          matches file\r\n"},
      {{12345, "A", CompareStatus::kProcLonger, {{12345, "X", 32767, "Y"}}},
       "Line 12345:  Proc A        mismatches:\r\n Proc12345 X\r\n File32767 Y\r\n"
       " Lines mismatching = 1 \r\n (Proc is longer than file)\r\n"},
      {{123456, "B", CompareStatus::kTogether, {{-10000, "", 40000, "Z"}}},
       "Line123456:  Proc B        mismatches:\r\n Proc%-10000 \r\n File40000 Z\r\n"
       " Lines mismatching = 1 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    testing::InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kScreen);
    WriteEntry(rig.report, c.entry, true);
    EXPECT_EQ(rig.streams.Written(), c.expected);
  }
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
      {CompareStatus::kProcShorter, 12,
       " Lines mismatching = 12 \r\n (Proc is shorter than file)\r\n"},
      {CompareStatus::kProcLonger, 40000,
       " Lines mismatching = 40000 \r\n (Proc is longer than file)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    testing::InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kScreen);
    RunState state;
    state.Status = c.status;
    state.MismatchCount = c.count;
    WriteVerdict(rig.report, state);
    EXPECT_EQ(rig.streams.Written(), c.expected);
  }
}

TEST(ReportLayoutTest, LongHeaderLineIsBrokenOnThePrinter) {
  testing::InMemoryFileSystem files;
  testing::ReportRig rig(files);
  RunSettings settings = DemoSettings(OutputMode::kPrinter, "ALL");
  settings.ExtPath = "C:\\" + Printable(70) + "\\";
  rig.report.Open(OutputMode::kPrinter);
  rig.report.SetWidth(80);
  WriteReportHeader(rig.report, settings);
  const std::string third = "External files: ALL in path " + settings.ExtPath;
  EXPECT_EQ(rig.printer.Record().bytes,
            Lines({"******   LINEVET COMPARISON LIST   ******", "Procedure file: DEMO.PRG",
                   third.substr(0, 80), third.substr(80), ""}));
}

}  // namespace
}  // namespace linevet::report
