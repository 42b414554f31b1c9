/*
 * Compares FileError with a table: a row holds one FsError and the number expected for each of six
 * requests, so the same error is checked in every context it may be reported from.
 */
#include "failure/file_error.h"

#include <gtest/gtest.h>

#include <array>

namespace linevet::failure {
namespace {

using platform::FsError;

TEST(FileErrorTest, EveryRefusalOfEveryRequest) {
  struct Row {
    // The columns are tied to kRequests by position alone.
    FsError error;
    // drive check, lookup, open input, read, open output, write
    std::array<ErrorNumber, 6> by_request;
  };
  // Must keep the column order of by_request, since index i picks both. For kNotFound, i = 2 is
  // kOpenInput and expects 53, while i = 1, kLookup, expects 75; swapping two entries here would
  // test the wrong pairs.
  constexpr FileRequest kRequests[] = {FileRequest::kDriveCheck, FileRequest::kLookup,
                                       FileRequest::kOpenInput,  FileRequest::kRead,
                                       FileRequest::kOpenOutput, FileRequest::kWrite};
  for (const Row& row : {
           // Critical conditions, the same for every request.
           Row{FsError::kLockConflict, {70, 70, 70, 70, 70, 70}},
           Row{FsError::kReadOnlyMedium, {70, 70, 70, 70, 70, 70}},
           Row{FsError::kNoMedium, {71, 71, 71, 71, 71, 71}},
           Row{FsError::kUnknownMedium, {72, 72, 72, 72, 72, 72}},
           Row{FsError::kDeviceFailure, {57, 57, 57, 57, 57, 57}},
           // Refusals, told apart by what was asked.
           Row{FsError::kNotFound, {68, 75, 53, 75, 75, 75}},
           Row{FsError::kPathNotFound, {68, 75, 76, 75, 75, 75}},
           Row{FsError::kTooManyFiles, {68, 67, 67, 75, 67, 75}},
           Row{FsError::kAccessDenied, {68, 75, 75, 75, 75, 75}},
           Row{FsError::kNotRegular, {68, 75, 75, 75, 75, 75}},
           Row{FsError::kNoSpace, {68, 75, 53, 75, 67, 61}},
           Row{FsError::kOther, {68, 75, 53, 75, 75, 75}},
       }) {
    for (std::size_t i = 0; i < row.by_request.size(); ++i) {
      EXPECT_EQ(FileError(row.error, kRequests[i]), row.by_request[i])
          << "error " << static_cast<int>(row.error) << ", request " << i;
    }
  }
}

}  // namespace
}  // namespace linevet::failure
