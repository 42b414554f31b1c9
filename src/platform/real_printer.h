// LPT1: on Linux: the print spooler's default destination, else a local parallel printer device.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer.h"

namespace linevet::platform {

class RealPrinterPort : public PrinterPort {
 public:
  // How long a local device may refuse a byte before it counts as refused.
  static constexpr std::chrono::milliseconds kByteWait{30000};

  explicit RealPrinterPort(std::string device_path = "/dev/lp0", bool use_spooler = true,
                           std::chrono::milliseconds byte_wait = kByteWait);

  // The spooler's default destination when it has one (one raw job), otherwise the device when
  // it is a character device that opens for writing, otherwise null with kUnavailable.
  std::unique_ptr<PrinterDevice> Open(PrinterFault& fault) override;

 private:
  std::unique_ptr<PrinterDevice> OpenSpoolerJob(PrinterFault& fault, bool& has_default);
  std::unique_ptr<PrinterDevice> OpenLocalDevice(PrinterFault& fault);

  std::string device_path_;
  bool use_spooler_;
  std::chrono::milliseconds byte_wait_;
};

// What the spooler says about a queue (IPP printer-state and friends).
struct SpoolerPrinterState {
  bool accepting_jobs = true;
  int state = 3;  // 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;
};

// The fault a queue in this state gives to a job being written; kNone when it can print.
// Whether it accepts jobs is decided at open and is not looked at here.
PrinterFault FaultOfSpoolerState(const SpoolerPrinterState& printer);

// The fault behind a failed write to a local printer: the driver's status byte when it gave
// one (has_status), else the write's errno.
PrinterFault FaultOfLocalWrite(bool has_status, int status, int error);

}  // namespace linevet::platform
