/*
 * Sends report bytes to a printer device one at a time and counts the printing column, so that a
 * row ends with CR LF at the set width. BeginItem decides whether an item starts a new line; its
 * bytes then pass through PutByte, which keeps the column, to Send, which writes to the device.
 * Send raises a device fault, and failed_ keeps Close from raising another.
 */
#include <cstdint>

#include "common/run_time_error.h"
#include "failure/critical_condition.h"
#include "report/report_destination.h"

namespace linevet::report {
namespace {

constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr int kPrinterWidth = 80;

class PrinterOutput : public ReportDestination {
 public:
  explicit PrinterOutput(std::unique_ptr<platform::PrinterDevice> device)
      : device_(std::move(device)) {}

  ~PrinterOutput() override {
    // A destructor must not throw, so the fault returned here is dropped. After an explicit Close
    // the pointer is null and nothing is closed twice.
    if (device_) device_->Close();
  }

  void SetWidth(int width) override { width_ = width; }

  void BeginItem(std::size_t length) override {
    if (width_ == kUnlimitedWidth || column_ == 0) return;
    const auto room = static_cast<std::int64_t>(width_) - column_;
    // At width 80 and column 70 there is room for 10 bytes: an item of 10 stays, one of 11 starts
    // a new line. The column can lie beyond the width when SetWidth narrows it in mid-row.
    if (length >= 256 || column_ > width_ || static_cast<std::int64_t>(length) > room) {
      PutLineEnd();
    }
  }

  void Put(std::string_view bytes) override {
    for (char byte : bytes) PutByte(static_cast<unsigned char>(byte));
  }

  // The CR brings its own LF, which stands for the line end's LF.
  void PutLineEnd() override { PutByte(kCarriageReturn); }

  void Close() override {
    if (!device_) return;
    // Ownership leaves the member first, so the device is released even if the fault below is
    // raised, and a second Close does nothing.
    std::unique_ptr<platform::PrinterDevice> device = std::move(device_);
    platform::PrinterFault fault = device->Close();
    // A device that already failed has had its one report; closing only releases it.
    if (!failed_) failure::RaisePrinterFault(fault);
  }

 private:
  void PutByte(unsigned char byte) {
    Send(byte);
    if (byte >= kFirstPrintable) {
      ++column_;
      // CR is below kFirstPrintable, so this call goes one level deep and sets the column back to
      // 0.
      if (width_ != kUnlimitedWidth && column_ >= width_) PutByte(kCarriageReturn);
    } else if (byte == kCarriageReturn) {
      column_ = 0;
      Send(kLineFeed);
    } else if (byte == kBackspace && column_ > 0) {
      --column_;
    }
  }

  void Send(unsigned char byte) {
    if (!device_) Raise(kBadFileNameOrNumber);
    platform::PrinterFault fault = device_->WriteByte(byte);
    if (fault != platform::PrinterFault::kNone) {
      failed_ = true;
      failure::RaisePrinterFault(fault);
    }
  }

  std::unique_ptr<platform::PrinterDevice> device_;
  int width_ = kPrinterWidth;
  // Printable bytes since the last CR; unbounded only while the width is unlimited.
  std::int64_t column_ = 0;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<ReportDestination> OpenPrinter(platform::PrinterPort& port) {
  platform::PrinterFault fault = platform::PrinterFault::kNone;
  std::unique_ptr<platform::PrinterDevice> device = port.Open(fault);
  if (!device) {
    // A null device that came without a fault is still raised, as unavailable.
    failure::RaisePrinterFault(
        fault == platform::PrinterFault::kNone ? platform::PrinterFault::kUnavailable : fault);
  }
  return std::make_unique<PrinterOutput>(std::move(device));
}

}  // namespace linevet::report
