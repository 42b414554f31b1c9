// The error number of a failed file request: one table for every file the program uses.
#pragma once

#include "common/run_time_error.h"
#include "platform/file_system.h"

namespace linevet::failure {

// What the program asked of the file system.
enum class FileRequest {
  kDriveCheck,  // the free-space query that tells whether drive C: is usable
  kLookup,      // finding a name: a directory's listing, a directory opened, a status read
  kOpenInput,   // opening a file for input, its read lock included
  kRead,
  kOpenOutput,  // opening or creating the list file, its checks and its write lock included
  kWrite,       // writing out the list file: the cut, the write and the close
};

// The one door from a refusal of the file system to the program's error number. A critical
// condition gives its disk error whatever the request; any other refusal gives what the request
// makes of it. Returns the number only: the caller raises it, so that the report's
// address names the request's own source line.
ErrorNumber FileError(platform::FsError error, FileRequest request);

}  // namespace linevet::failure
