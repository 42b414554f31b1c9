// A local printer device (the parallel port), written raw one byte at a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer.h"

namespace linevet::platform {

// The device when it is a character device that opens for writing, otherwise null with
// kUnavailable. A byte the device refuses for byte_wait is refused (kUnavailable).
std::unique_ptr<PrinterDevice> OpenLocalPrinter(const std::string& device_path,
                                                std::chrono::milliseconds byte_wait,
                                                PrinterFault& fault);

// The fault behind a failed write to a local printer: the driver's status byte when it gave
// one (has_status), else the write's errno.
PrinterFault FaultOfLocalWrite(bool has_status, int status, int error);

}  // namespace linevet::platform
