// The system's own words for why a call failed: the one table of reasons, for every message that
// tells a user why (a -C directory, an output file).
#pragma once

#include <string>

#include "platform/file_system.h"

namespace linevet::platform {

// "No such file or directory", "File too large": the C library's text of the error number.
std::string SystemReason(int system_error);

// The FsError of a system call's errno.
FsError ErrorFromErrno(int error_number);

// The error number that stands for a failure known only by its kind (an injected fault, a call
// that kept no number).
int SystemErrorOf(FsError error);

// The reason for a failure: its own number when it kept one, else its kind's; a file found to
// be no regular file, with no number, is "Not a regular file".
std::string SystemReason(FsError error, int system_error);

}  // namespace linevet::platform
