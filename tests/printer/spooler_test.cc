// Printing through a real print spooler of the test's own to a loopback printer.
#include <cups/cups.h>

#include <chrono>
#include <string>

#include "common/channel_table.h"
#include "common/compare_status.h"
#include "common/run_time_error.h"
#include "gtest/gtest.h"
#include "names/name_lookup.h"
#include "platform/real_printer.h"
#include "printer/private_spooler.h"
#include "printer/stand_in_device.h"
#include "report/report_channel.h"
#include "report/report_layout.h"
#include "support/expected_output.h"
#include "support/in_memory_file_system.h"
#include "support/in_memory_streams.h"

namespace linevet::platform {
namespace {

using std::chrono::milliseconds;
using testing::PrivateSpooler;

// A ceiling for jobs that must arrive, so that a slow machine does not fail a test. Where no job
// may arrive the wait runs out in full, so that test waits 500 ms instead.
constexpr milliseconds kJobWait{20000};
// Longer than the port's hand-over chunk, so that a job is streamed in several pieces.
constexpr std::size_t kLongJob = 3 * 4096 + 17;

// 7 and 256 share no factor, so each run of 256 bytes holds every byte value once: 0, 7, 14, and
// so on, with index 37 giving 259 % 256 = 3. A spooler filter that drops or converts control or
// high bytes would therefore show. With CR LF and 0x1A at the end the job is 12305 + 3 = 12308
// bytes.
std::string LongJob() {
  std::string bytes;
  for (std::size_t i = 0; i < kLongJob; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  return bytes + "\r\n\x1a";
}

class SpoolerTest : public ::testing::Test {
 protected:
  // Has to run before port_.Open, because Start is what points this process's CUPS client at the
  // private server. With as_default false the queue exists but is not the default destination.
  void StartSpooler(bool as_default = true) {
    std::string why;
    ASSERT_TRUE(spooler_.Start(as_default, why)) << why;
  }
  void Admin(std::vector<std::string> args) {
    std::string why;
    ASSERT_TRUE(spooler_.Admin(std::move(args), why)) << why;
  }
  // Writes the bytes until one is refused; returns that byte's fault.
  static PrinterFault WriteAll(PrinterDevice& printer, const std::string& bytes) {
    for (unsigned char byte : bytes) {
      if (PrinterFault fault = printer.WriteByte(byte); fault != PrinterFault::kNone) return fault;
    }
    return PrinterFault::kNone;
  }

  PrivateSpooler spooler_;
  // The local device path does not exist, so a byte that gets through this port can only have gone
  // by way of the spooler.
  RealPrinterPort port_{"/nonexistent/lp0"};
};

TEST_F(SpoolerTest, OneRawJobArrivesByteForByte) {
  StartSpooler();
  // Preset to a fault so that the kNone expected below proves Open has set it.
  PrinterFault fault = PrinterFault::kOther;
  auto printer = port_.Open(fault);
  ASSERT_NE(printer, nullptr) << spooler_.ErrorLog();
  EXPECT_EQ(fault, PrinterFault::kNone);
  std::string bytes = LongJob();
  EXPECT_EQ(WriteAll(*printer, bytes), PrinterFault::kNone);
  ASSERT_EQ(printer->Close(), PrinterFault::kNone);
  std::optional<std::string> job = spooler_.printer().WaitForJob(kJobWait);
  ASSERT_TRUE(job) << spooler_.ErrorLog();
  EXPECT_EQ(job->size(), bytes.size());
  // Compared as a bool, since a failed EXPECT_EQ would print both 12 KB binary strings.
  EXPECT_TRUE(*job == bytes) << "bytes changed on the way";
  // The pieces of the stream must form a single job, not one job for each piece.
  EXPECT_EQ(spooler_.AllJobs().size(), 1u);
}

TEST_F(SpoolerTest, PrinterReportThroughTheReportChannel) {
  StartSpooler();
  testing::InMemoryStreams streams{true, true};
  testing::InMemoryFileSystem files;
  names::NameLookup names(files);
  ChannelTable channels;
  report::ReportChannel report({streams, port_, files, names}, channels);

  std::string proc_text, file_text;
  for (int i = 0; i < 75; ++i) proc_text.push_back(static_cast<char>('A' + i % 26));
  for (int i = 0; i < 90; ++i) file_text.push_back(static_cast<char>('0' + i % 10));

  report.Open(OutputMode::kPrinter);
  report.SetWidth(80);
  report::WriteReportHeader(report, "DEMO.PRG", "CALC", "C:\\SRC\\");
  report::WriteProcPrefix(report, 41, "CALC");
  report::WriteMismatchHeading(report);
  report::WriteMismatchPair(report, 4, proc_text, 4, file_text);
  report::WriteVerdict(report, CompareStatus::kTogether, 1);
  // Closing the channel ends the print job; until then the loopback printer has no finished job to
  // hand to WaitForJob.
  channels.CloseAll();

  const std::string expected = testing::DemoPrinterReport(proc_text, file_text);
  std::optional<std::string> job = spooler_.printer().WaitForJob(kJobWait);
  ASSERT_TRUE(job) << spooler_.ErrorLog();
  EXPECT_EQ(*job, expected);
}

TEST_F(SpoolerTest, AQueueRejectingJobsIsUnavailableAtOpen) {
  StartSpooler();
  // A rejecting queue takes no new jobs, so Open itself fails. A disabled queue, as in the next
  // test, still takes jobs and only stops printing them.
  Admin({"cupsreject", PrivateSpooler::kQueue});
  PrinterFault fault = PrinterFault::kNone;
  EXPECT_EQ(port_.Open(fault), nullptr);
  EXPECT_EQ(fault, PrinterFault::kUnavailable);
  EXPECT_TRUE(spooler_.AllJobs().empty());
}

TEST_F(SpoolerTest, AStoppedQueueIsOffLineAtTheFirstByte) {
  StartSpooler();
  Admin({"cupsdisable", PrivateSpooler::kQueue});
  PrinterFault fault = PrinterFault::kOther;
  auto printer = port_.Open(fault);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(fault, PrinterFault::kNone);
  EXPECT_EQ(printer->WriteByte('A'), PrinterFault::kNotReady);
  EXPECT_EQ(printer->WriteByte('B'), PrinterFault::kNotReady);
  // The fault was already given by WriteByte, so Close must not report it a second time.
  EXPECT_EQ(printer->Close(), PrinterFault::kNone) << "one fault only";
  EXPECT_TRUE(spooler_.AllJobs().empty()) << "nothing left to print later";
}

TEST_F(SpoolerTest, AQueueStoppedWhilePrintingCancelsTheUnfinishedJob) {
  StartSpooler();
  PrinterFault fault;
  auto printer = port_.Open(fault);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(printer->WriteByte('A'), PrinterFault::kNone);
  Admin({"cupsdisable", PrivateSpooler::kQueue});
  // The first byte was accepted while the queue ran. The long job outgrows the hand-over chunk, so
  // the port has to deal with the server again and meets the stopped queue partway.
  EXPECT_EQ(WriteAll(*printer, LongJob()), PrinterFault::kNotReady);
  EXPECT_EQ(printer->Close(), PrinterFault::kNone);
  std::vector<int> jobs = spooler_.AllJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(spooler_.JobState(jobs[0]), IPP_JSTATE_CANCELED);
  // With the queue running again, a job that was merely held would now print. The silence that
  // follows shows that the cancelled one is really gone.
  Admin({"cupsenable", PrivateSpooler::kQueue});
  EXPECT_FALSE(spooler_.printer().WaitForJob(milliseconds(500)));
}

TEST_F(SpoolerTest, PrinterStateReasonsGiveTheirFault) {
  StartSpooler();
  struct Case {
    std::vector<std::string> reasons;
    bool stopped;
    PrinterFault fault;
  };
  // The suffix does not decide alone: media-needed counts as out of paper even as a warning, and
  // offline even as a report. A stopped queue by itself would give kNotReady, so the door-open
  // case shows the error winning over it.
  const Case cases[] = {
      {{"media-empty-error"}, false, PrinterFault::kOutOfPaper},
      {{"media-needed-warning"}, false, PrinterFault::kOutOfPaper},
      {{"offline-report"}, false, PrinterFault::kNotReady},
      {{"media-jam-error"}, false, PrinterFault::kWriteFault},
      {{"other-error"}, false, PrinterFault::kWriteFault},
      // Two conditions at once: the printer error comes before off line, paper out before both.
      {{"door-open-error"}, true, PrinterFault::kWriteFault},
      {{"offline-report", "media-jam-error"}, false, PrinterFault::kWriteFault},
      {{"media-empty-error"}, true, PrinterFault::kOutOfPaper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reasons) + (c.stopped ? " stopped" : ""));
    std::string why;
    ASSERT_TRUE(spooler_.SetReasons(c.reasons, why)) << why;
    // The cases share one spooler, so each sets both the reasons and the queue state, and nothing
    // is carried over from the case before.
    Admin({c.stopped ? "cupsdisable" : "cupsenable", PrivateSpooler::kQueue});
    PrinterFault fault;
    auto printer = port_.Open(fault);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->WriteByte('A'), c.fault);
    EXPECT_EQ(printer->Close(), PrinterFault::kNone);
  }
  EXPECT_TRUE(spooler_.AllJobs().empty());
}

TEST_F(SpoolerTest, WarningsAndReportsStillPrint) {
  StartSpooler();
  std::string why;
  // The same media-jam condition stops printing as an error in the test above, but as a warning it
  // must let the job through.
  ASSERT_TRUE(spooler_.SetReasons({"media-jam-warning", "toner-low-report"}, why)) << why;
  PrinterFault fault = PrinterFault::kOther;
  auto printer = port_.Open(fault);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(WriteAll(*printer, "AB\r\n"), PrinterFault::kNone);
  ASSERT_EQ(printer->Close(), PrinterFault::kNone);
  std::optional<std::string> job = spooler_.printer().WaitForJob(kJobWait);
  ASSERT_TRUE(job) << spooler_.ErrorLog();
  EXPECT_EQ(*job, "AB\r\n");
}

TEST_F(SpoolerTest, ASpoolerThatGoesAwayIsADeviceError) {
  StartSpooler();
  PrinterFault fault;
  auto printer = port_.Open(fault);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(printer->WriteByte('A'), PrinterFault::kNone);
  spooler_.StopDaemon();
  PrinterFault written = WriteAll(*printer, LongJob());
  PrinterFault closed = printer->Close();
  // The loss may be noticed while the bytes are handed over or only at Close, depending on timing.
  // Either is accepted, but exactly one of the two must report kOther.
  EXPECT_EQ(written == PrinterFault::kNone ? closed : written, PrinterFault::kOther);
  if (written != PrinterFault::kNone) {
    EXPECT_EQ(closed, PrinterFault::kNone);
  }
}

TEST_F(SpoolerTest, WithoutADefaultDestinationTheLocalDeviceIsUsed) {
  StartSpooler(/*as_default=*/false);
  PrinterFault fault = PrinterFault::kNone;
  // The queue is there but is not the default, so the port turns to its local device, whose path
  // does not exist.
  EXPECT_EQ(port_.Open(fault), nullptr);
  EXPECT_EQ(fault, PrinterFault::kUnavailable);

  testing::StandInDevice device;
  // The path stays empty when no pseudo-terminal could be opened, and the rest of the test would
  // then have no device to print to.
  ASSERT_FALSE(device.path().empty());
  RealPrinterPort port(device.path());
  auto printer = port.Open(fault);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->WriteByte('A'), PrinterFault::kNone);
  EXPECT_EQ(printer->Close(), PrinterFault::kNone);
  EXPECT_EQ(device.Read(1), "A");
  EXPECT_TRUE(spooler_.AllJobs().empty());
}

}  // namespace
}  // namespace linevet::platform
