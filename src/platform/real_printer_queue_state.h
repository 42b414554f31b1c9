// What the spooler says about a queue, and the fault that gives a job being written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/real_printer_cups.h"

namespace linevet::platform {

// The queue's IPP printer-state and friends.
struct SpoolerPrinterState {
  bool accepting_jobs = true;
  int state = 3;  // 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;
};

// The fault a queue in this state gives to a job being written; kNone when it can print.
// Whether it accepts jobs is decided at open and is not looked at here.
PrinterFault FaultOfSpoolerState(const SpoolerPrinterState& printer);

// Asks the spooler; nothing when it does not answer.
std::optional<SpoolerPrinterState> ReadSpoolerState(const CupsLibrary& cups, const char* queue);

// The fault of the queue as it is now; kNone when the spooler does not answer.
PrinterFault CurrentSpoolerFault(const CupsLibrary& cups, const std::string& queue);

}  // namespace linevet::platform
