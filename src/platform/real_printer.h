// LPT1: on Linux: the print spooler's default destination, else a local parallel printer device.
#pragma once

#include <chrono>
#include <memory>
#include <string>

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
  std::string device_path_;
  bool use_spooler_;
  std::chrono::milliseconds byte_wait_;
};

}  // namespace linevet::platform
