/*
 * Checks which run-time error number each listed critical condition gives on a disk and on a
 * character device, and which number each listed printer fault raises. The conditions are looked
 * up by a plain call, while the printer faults are raised and turned back into numbers by ErrorOf.
 */
#include "failure/critical_condition.h"
#include "support/raised.h"

#include <gtest/gtest.h>

namespace linevet::failure {
namespace {

TEST(CriticalConditionTest, TranslationTable) {
  struct Row {
    CriticalCondition condition;
    ErrorNumber disk;
    ErrorNumber character;
  };
  for (const Row& row : {
           Row{CriticalCondition::kSharingViolation, 70, 70},
           Row{CriticalCondition::kWriteProtected, 70, 70},
           Row{CriticalCondition::kUnknownUnit, 68, 68},
           Row{CriticalCondition::kOutOfPaper, 27, 27},
           Row{CriticalCondition::kWriteFault, 25, 25},
           Row{CriticalCondition::kNotReady, 71, 24},
           Row{CriticalCondition::kUnknownMedium, 72, 57},
           Row{CriticalCondition::kOtherFault, 57, 57},
       }) {
    // Only kNotReady (71 or 24) and kUnknownMedium (72 or 57) tell the two device kinds apart; the
    // other rows would pass with the kinds swapped.
    EXPECT_EQ(ErrorForCondition(row.condition, DeviceKind::kDisk), row.disk);
    EXPECT_EQ(ErrorForCondition(row.condition, DeviceKind::kCharacter), row.character);
  }
}

using testing::ErrorOf;

// A file system failure reaches its number through FileError alone (file_error_test).
TEST(CriticalConditionTest, PrinterFailures) {
  using platform::PrinterFault;
  // Zero stands for no error raised: kNone has to return normally.
  EXPECT_EQ(ErrorOf([] { RaisePrinterFault(PrinterFault::kNone); }), 0);
  EXPECT_EQ(ErrorOf([] { RaisePrinterFault(PrinterFault::kUnavailable); }), 68);
  // A printer counts as a character device here, hence 24 and not the disk's 71.
  EXPECT_EQ(ErrorOf([] { RaisePrinterFault(PrinterFault::kNotReady); }), 24);
  EXPECT_EQ(ErrorOf([] { RaisePrinterFault(PrinterFault::kOutOfPaper); }), 27);
  EXPECT_EQ(ErrorOf([] { RaisePrinterFault(PrinterFault::kWriteFault); }), 25);
  EXPECT_EQ(ErrorOf([] { RaisePrinterFault(PrinterFault::kOther); }), 57);
}

}  // namespace
}  // namespace linevet::failure
