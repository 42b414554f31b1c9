// The local printer device, driven against a pseudo-terminal standing in for /dev/lp0, the
// absent printer, and the tables that turn device and spooler states into faults.
#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "platform/real_printer.h"
#include "platform/real_printer_local.h"
#include "platform/real_printer_queue_state.h"
#include "printer/private_spooler.h"
#include "printer/stand_in_device.h"
#include "support/whole_file.h"

namespace linevet::platform {
namespace {

using std::chrono::milliseconds;
using testing::StandInDevice;
using testing::TempDirectory;

// Whatever the test machine's own spooler holds, these tests must not find it.
class LocalPrinterTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The server variable names a socket
  // inside this test's own new folder, where nothing listens, so a lookup cannot reach a real
  // queue.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    setenv("CUPS_SERVER", (folder_.path() + "/no-spooler.sock").c_str(), 1);
    ASSERT_FALSE(device_.path().empty()) << "no pseudo-terminal";
  }

  TempDirectory folder_{"printer"};
  StandInDevice device_;
};

// Starts with seven bytes that text or terminal handling tends to alter (line ends, a lone
// carriage return, 0x1a), then takes each value from 0 to 255 once and ends with "\r\n": 7 + 256 +
// 2 = 265 bytes.
std::string AwkwardBytes() {
  std::string bytes = "AB\r\n\r\x1a\n";
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes + "\r\n";
}

TEST_F(LocalPrinterTest, BytesReachTheDeviceUnchanged) {
  // The spooler flag is on but no spooler answers, so the device is used.
  for (bool use_spooler : {false, true}) {
    SCOPED_TRACE(use_spooler);
    RealPrinterPort port(device_.path(), use_spooler);
    // Starts as a fault so that the check below proves Open itself set kNone.
    PrinterFault fault = PrinterFault::kOther;
    auto printer = port.Open(fault);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(fault, PrinterFault::kNone);
    std::string bytes = AwkwardBytes();
    // Going through unsigned char keeps values from 0x80 up in the range 128 to 255 instead of
    // negative.
    for (unsigned char byte : bytes) ASSERT_EQ(printer->WriteByte(byte), PrinterFault::kNone);
    EXPECT_EQ(printer->Close(), PrinterFault::kNone);
    EXPECT_EQ(device_.Read(bytes.size()), bytes);
  }
}

TEST_F(LocalPrinterTest, ADeviceThatStopsTakingBytesRefusesTheByte) {
  RealPrinterPort port(device_.path(), false, milliseconds(200));
  PrinterFault fault;
  auto printer = port.Open(fault);
  ASSERT_NE(printer, nullptr);
  // Nobody reads the master, so the line's buffer fills.
  PrinterFault written = PrinterFault::kNone;
  std::size_t accepted = 0;
  // The cap of 2^24 (16,777,216) bytes ends the loop if the device never refuses; the kUnavailable
  // check below then fails instead of the test hanging.
  while (written == PrinterFault::kNone && accepted < (std::size_t{1} << 24)) {
    written = printer->WriteByte('x');
    // The refused byte is not counted, so the final read asks for exactly the bytes that were
    // reported as taken.
    if (written == PrinterFault::kNone) ++accepted;
  }
  EXPECT_EQ(written, PrinterFault::kUnavailable);
  EXPECT_EQ(printer->WriteByte('x'), PrinterFault::kUnavailable);
  EXPECT_EQ(printer->Close(), PrinterFault::kNone) << "one fault only";
  EXPECT_EQ(device_.Read(accepted).size(), accepted);
}

TEST_F(LocalPrinterTest, AFailedWriteIsADeviceError) {
  RealPrinterPort port(device_.path(), false);
  PrinterFault fault;
  auto printer = port.Open(fault);
  ASSERT_NE(printer, nullptr);
  // A byte that goes through first shows the device works, so the fault below comes from the
  // hang-up alone.
  ASSERT_EQ(printer->WriteByte('A'), PrinterFault::kNone);
  device_.CloseMaster();  // the line hangs up: writes fail, and a terminal has no printer status
  EXPECT_EQ(printer->WriteByte('B'), PrinterFault::kOther);
  EXPECT_EQ(printer->Close(), PrinterFault::kNone);
}

TEST_F(LocalPrinterTest, NoPrinterIsUnavailableAndTouchesNothing) {
  std::string file = folder_.path() + "/lp0";
  testing::WriteWholeFile(file, "keep");
  std::string fifo = folder_.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A missing path, a directory, a regular file and a FIFO without a reader must all be turned
  // down. The FIFO matters because a plain blocking open for writing would wait there for a reader
  // and hang the test.
  for (const std::string& path : {folder_.path() + "/missing", folder_.path(), file, fifo}) {
    for (bool use_spooler : {false, true}) {
      SCOPED_TRACE(path + (use_spooler ? " with spooler" : ""));
      RealPrinterPort port(path, use_spooler);
      PrinterFault fault = PrinterFault::kNone;
      EXPECT_EQ(port.Open(fault), nullptr);
      EXPECT_EQ(fault, PrinterFault::kUnavailable);
    }
  }
  // Shows that the attempts neither truncated the regular file nor wrote to it.
  EXPECT_EQ(testing::ReadWholeFile(file), "keep");
}

TEST(LocalPrinterFault, StatusAndErrorGiveTheFault) {
  // The error line is active low: LP_PERRORP set means no error. A ready printer therefore has
  // both bits set, and a status of 0 means an error as well as not selected.
  constexpr int kReady = LP_PSELECD | LP_PERRORP;
  struct Case {
    // When false, the status is not to be read: its 0 would otherwise look like a printer error,
    // yet those rows expect a fault chosen from the error number alone.
    bool has_status;
    int status;
    int error;
    PrinterFault fault;
  };
  // LP_PERRORP alone lacks only the selected bit and gives kNotReady; LP_PSELECD alone lacks only
  // the no-error bit and gives kWriteFault. With nothing wrong in the status the error number
  // decides, so ENOSPC means out of paper and EIO is kOther.
  const Case cases[] = {
      {true, kReady | LP_POUTPA, EIO, PrinterFault::kOutOfPaper},
      {true, LP_POUTPA, EIO, PrinterFault::kOutOfPaper},  // paper out wins over off line
      {true, LP_PERRORP, EIO, PrinterFault::kNotReady},
      {true, LP_PSELECD, EIO, PrinterFault::kWriteFault},
      {true, 0, EIO, PrinterFault::kWriteFault},  // an error wins over not selected
      {true, kReady, EIO, PrinterFault::kOther},
      {true, kReady, ENOSPC, PrinterFault::kOutOfPaper},
      {false, 0, ENOSPC, PrinterFault::kOutOfPaper},
      {false, 0, EIO, PrinterFault::kOther},
      {false, 0, ENODEV, PrinterFault::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.has_status << " " << c.status << " " << c.error);
    EXPECT_EQ(FaultOfLocalWrite(c.has_status, c.status, c.error), c.fault);
  }
}

TEST(SpoolerFault, QueueStateGivesTheFault) {
  struct Case {
    int state;
    std::vector<std::string> reasons;
    PrinterFault fault;
  };
  // State 5 is a fault even without reasons, while 3 and 4 are none by themselves. The ending of a
  // reason counts for some keywords only: "media-jam-warning" is no fault and "media-jam-error" is
  // a write fault, but "media-empty" gives out of paper with either ending. With several reasons
  // the order in the list does not matter: {"paused", "other-error"} gives kWriteFault although
  // "paused" comes first.
  const Case cases[] = {
      {3, {"none"}, PrinterFault::kNone},
      {4, {"connecting-to-device"}, PrinterFault::kNone},
      {4, {"media-low-report", "toner-low-warning"}, PrinterFault::kNone},
      {4, {"media-jam-warning", "cups-missing-filter-warning"}, PrinterFault::kNone},
      {4, {"media-empty-error"}, PrinterFault::kOutOfPaper},
      {3, {"media-needed"}, PrinterFault::kOutOfPaper},
      {4, {"media-empty-warning"}, PrinterFault::kOutOfPaper},
      {4, {"offline-report"}, PrinterFault::kNotReady},
      {4, {"offline-error"}, PrinterFault::kNotReady},
      {4, {"timed-out"}, PrinterFault::kNotReady},
      {3, {"shutdown"}, PrinterFault::kNotReady},
      {5, {"paused"}, PrinterFault::kNotReady},
      {5, {}, PrinterFault::kNotReady},
      {4, {"media-jam-error"}, PrinterFault::kWriteFault},
      {4, {"door-open-error"}, PrinterFault::kWriteFault},
      {3, {"other-error"}, PrinterFault::kWriteFault},
      // Several at once: paper out, then printer error, then off line.
      {5, {"offline-report", "media-empty-error"}, PrinterFault::kOutOfPaper},
      {4, {"media-jam-error", "media-needed-warning"}, PrinterFault::kOutOfPaper},
      {5, {"paused", "other-error"}, PrinterFault::kWriteFault},
      {4, {"offline-report", "door-open-error"}, PrinterFault::kWriteFault},
      {5, {"offline-report"}, PrinterFault::kNotReady},
      {3, {"media-emptying", "offline-ish", "error"}, PrinterFault::kNone},  // whole keywords only
  };
  for (const Case& c : cases) {
    SpoolerPrinterState printer{true, c.state, c.reasons};
    SCOPED_TRACE(::testing::Message() << c.state << " " << ::testing::PrintToString(c.reasons));
    EXPECT_EQ(FaultOfSpoolerState(printer), c.fault);
  }
}

}  // namespace
}  // namespace linevet::platform
