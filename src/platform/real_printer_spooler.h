// A report printed as one raw job on the print spooler's default destination.
#pragma once

#include <memory>

#include "platform/printer.h"

namespace linevet::platform {

// The job on the default destination when the spooler has one (has_default); a queue that does
// not accept jobs, or a job that cannot be created, gives null with kUnavailable. Without the
// spooler's client library there is no default destination.
std::unique_ptr<PrinterDevice> OpenSpoolerJob(PrinterFault& fault, bool& has_default);

}  // namespace linevet::platform
