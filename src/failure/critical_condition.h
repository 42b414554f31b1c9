// Device and disk trouble reported by the system during a request, and the error it becomes.
#pragma once

#include <optional>
#include <source_location>

#include "common/run_time_error.h"
#include "platform/file_system.h"
#include "platform/printer.h"

namespace linevet::failure {

enum class CriticalCondition {
  kSharingViolation,  // sharing or lock violation
  kWriteProtected,
  kUnknownUnit,
  kOutOfPaper,
  kWriteFault,
  kNotReady,
  kUnknownMedium,
  kOtherFault,
};

enum class DeviceKind { kDisk, kCharacter };

ErrorNumber ErrorForCondition(CriticalCondition condition, DeviceKind kind);

// The critical condition behind a file system failure, if it is one.
std::optional<CriticalCondition> ConditionOf(platform::FsError error);

// The critical condition behind a printer fault; none for kNone and kUnavailable (which is a
// refusal of the device, error 68, not a critical condition).
std::optional<CriticalCondition> ConditionOf(platform::PrinterFault fault);

// Raises the error of a printer fault (kNone returns).
void RaisePrinterFault(platform::PrinterFault fault,
                       std::source_location where = std::source_location::current());

}  // namespace linevet::failure
