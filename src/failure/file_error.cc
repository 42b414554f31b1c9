#include "failure/file_error.h"

#include <algorithm>
#include <iterator>

#include "failure/critical_condition.h"

namespace linevet::failure {
namespace {

using platform::FsError;

// A row holds each request's error for one refusal; the defaults are what any refusal the row
// does not name gives.
struct Row {
  FsError error = FsError::kOther;
  ErrorNumber drive_check = kDeviceUnavailable;
  // A name whose existence could not be learnt: never a name that is not there.
  ErrorNumber lookup = kPathFileAccessError;
  ErrorNumber open_input = kFileNotFound;  // a missing file included
  ErrorNumber read = kPathFileAccessError;
  ErrorNumber open_output = kPathFileAccessError;
  ErrorNumber write = kPathFileAccessError;
};

// The refusals a request tells apart; the last row stands for every other one.
constexpr Row kRefusals[] = {
    {.error = FsError::kPathNotFound, .open_input = kPathNotFound},
    {.error = FsError::kTooManyFiles,
     .lookup = kTooManyFiles,
     .open_input = kTooManyFiles,
     .open_output = kTooManyFiles},
    {.error = FsError::kAccessDenied, .open_input = kPathFileAccessError},
    {.error = FsError::kNotRegular, .open_input = kPathFileAccessError},
    // A full directory has no room for the list file's entry.
    {.error = FsError::kNoSpace, .open_output = kTooManyFiles, .write = kDiskFull},
    {},
};

ErrorNumber Pick(const Row& row, FileRequest request) {
  switch (request) {
    case FileRequest::kDriveCheck:
      return row.drive_check;
    case FileRequest::kLookup:
      return row.lookup;
    case FileRequest::kOpenInput:
      return row.open_input;
    case FileRequest::kRead:
      return row.read;
    case FileRequest::kOpenOutput:
      return row.open_output;
    case FileRequest::kWrite:
      break;
  }
  return row.write;
}

}  // namespace

ErrorNumber FileError(FsError error, FileRequest request) {
  if (auto condition = ConditionOf(error)) return ErrorForCondition(*condition, DeviceKind::kDisk);
  const Row* row = std::find_if(std::begin(kRefusals), std::end(kRefusals) - 1,
                                [error](const Row& r) { return r.error == error; });
  return Pick(*row, request);
}

}  // namespace linevet::failure
