// The printer LPT1:.
#pragma once

#include <memory>

namespace linevet::platform {

enum class PrinterFault {
  kNone,
  kUnavailable,  // no printer, or a byte refused: "Device unavailable"
  kNotReady,     // off line: "Device timeout"
  kOutOfPaper,   // "Out of paper"
  kWriteFault,   // printer error: "Device fault"
  kOther,        // any other fault: "Device I/O error"
};

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // One byte, passed on raw.
  virtual PrinterFault WriteByte(unsigned char byte) = 0;
  // Finishes the job; the device is closed whatever the result.
  virtual PrinterFault Close() = 0;
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Opens the printer; on failure returns null and sets fault.
  virtual std::unique_ptr<PrinterDevice> Open(PrinterFault& fault) = 0;
};

}  // namespace linevet::platform
