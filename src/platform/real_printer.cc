/*
 * Chooses where a report is printed: a spooler job if there is a default destination, else the
 * local device.
 */
#include "platform/real_printer.h"

#include <utility>

#include "platform/real_printer_local.h"
#include "platform/real_printer_spooler.h"

namespace linevet::platform {

RealPrinterPort::RealPrinterPort(std::string device_path, bool use_spooler,
                                 std::chrono::milliseconds byte_wait)
    : device_path_(std::move(device_path)), use_spooler_(use_spooler), byte_wait_(byte_wait) {}

std::unique_ptr<PrinterDevice> RealPrinterPort::Open(PrinterFault& fault) {
  fault = PrinterFault::kNone;
  if (use_spooler_) {
    bool has_default = false;
    std::unique_ptr<PrinterDevice> job = OpenSpoolerJob(fault, has_default);
    // A null job is returned as well: once a default destination exists, its fault stands and the
    // local device is not tried.
    if (has_default) return job;
  }
  return OpenLocalPrinter(device_path_, byte_wait_, fault);
}

}  // namespace linevet::platform
