/*
 * Turns platform faults into error numbers in two stages: a ConditionOf overload reduces a file
 * system error or printer fault to a condition, and ErrorForCondition picks the number for that
 * condition and kind of device. An empty result means that the fault has no condition, and the
 * caller has to choose an error itself. RaisePrinterFault runs both stages for printers.
 */
#include "failure/critical_condition.h"

namespace linevet::failure {

ErrorNumber ErrorForCondition(CriticalCondition condition, DeviceKind kind) {
  switch (condition) {
    case CriticalCondition::kSharingViolation:
    case CriticalCondition::kWriteProtected:
      return kPermissionDenied;
    case CriticalCondition::kUnknownUnit:
      return kDeviceUnavailable;
    case CriticalCondition::kOutOfPaper:
      return kOutOfPaper;
    case CriticalCondition::kWriteFault:
      return kDeviceFault;
    // The device kind decides here: kNotReady gives kDiskNotReady for a disk and kDeviceTimeout
    // for any other kind.
    case CriticalCondition::kNotReady:
      return kind == DeviceKind::kDisk ? kDiskNotReady : kDeviceTimeout;
    case CriticalCondition::kUnknownMedium:
      return kind == DeviceKind::kDisk ? kDiskMediaError : kDeviceIoError;
    case CriticalCondition::kOtherFault:
      return kDeviceIoError;
  }
  // Reached by a value that no case names.
  return kDeviceIoError;
}

std::optional<CriticalCondition> ConditionOf(platform::FsError error) {
  using platform::FsError;
  switch (error) {
    // Whatever the request, another program's lock is the sharing or lock violation.
    case FsError::kLockConflict:
      return CriticalCondition::kSharingViolation;
    case FsError::kReadOnlyMedium:
      return CriticalCondition::kWriteProtected;
    case FsError::kNoMedium:
      return CriticalCondition::kNotReady;
    case FsError::kUnknownMedium:
      return CriticalCondition::kUnknownMedium;
    case FsError::kDeviceFailure:
      return CriticalCondition::kOtherFault;
    default:
      return std::nullopt;
  }
}

std::optional<CriticalCondition> ConditionOf(platform::PrinterFault fault) {
  using platform::PrinterFault;
  switch (fault) {
    case PrinterFault::kNotReady:
      return CriticalCondition::kNotReady;
    case PrinterFault::kOutOfPaper:
      return CriticalCondition::kOutOfPaper;
    case PrinterFault::kWriteFault:
      return CriticalCondition::kWriteFault;
    case PrinterFault::kOther:
      return CriticalCondition::kOtherFault;
    default:
      return std::nullopt;
  }
}

void RaisePrinterFault(platform::PrinterFault fault, std::source_location where) {
  if (fault == platform::PrinterFault::kNone) return;
  if (auto condition = ConditionOf(fault)) {
    Raise(ErrorForCondition(*condition, DeviceKind::kCharacter), where);
  }
  // Meant for a fault without a condition; the order counts on Raise not returning, or a mapped
  // fault would raise a second error here.
  Raise(kDeviceUnavailable, where);
}

}  // namespace linevet::failure
