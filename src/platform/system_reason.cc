#include "platform/system_reason.h"

#include <cerrno>
#include <cstring>

namespace linevet::platform {

FsError ErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return FsError::kNone;
    case ENOENT:
      return FsError::kNotFound;
    case ENOTDIR:
      return FsError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return FsError::kTooManyFiles;
    case EACCES:
    case EPERM:
      return FsError::kAccessDenied;
    case EROFS:
      return FsError::kReadOnlyMedium;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FsError::kNoSpace;
    case ENOMEDIUM:
      return FsError::kNoMedium;
    case EMEDIUMTYPE:
      return FsError::kUnknownMedium;
    case EIO:
    case ENXIO:
    case ENODEV:
      return FsError::kDeviceFailure;
    case EISDIR:
    case ELOOP:  // a symbolic link that loops is there, and no file
      return FsError::kNotRegular;
    default:
      return FsError::kOther;
  }
}

std::string SystemReason(int system_error) {
  char buffer[128];
  // The GNU strerror_r, which may hand back its own static text instead of filling the buffer.
  return strerror_r(system_error, buffer, sizeof buffer);
}

int SystemErrorOf(FsError error) {
  switch (error) {
    case FsError::kNone:
      return 0;
    case FsError::kNotFound:
    case FsError::kPathNotFound:
      return ENOENT;
    case FsError::kTooManyFiles:
      return EMFILE;
    case FsError::kAccessDenied:
      return EACCES;
    case FsError::kLockConflict:
      return EAGAIN;
    case FsError::kReadOnlyMedium:
      return EROFS;
    case FsError::kNoSpace:
      return ENOSPC;
    case FsError::kNotRegular:
      return EISDIR;
    case FsError::kNoMedium:
      return ENOMEDIUM;
    case FsError::kUnknownMedium:
      return EMEDIUMTYPE;
    case FsError::kDeviceFailure:
      return EIO;
    case FsError::kOther:
      break;
  }
  return EINVAL;
}

std::string SystemReason(FsError error, int system_error) {
  // No error number says it: the open worked and found a directory, FIFO or device.
  if (error == FsError::kNotRegular && system_error == 0) return "Not a regular file";
  return SystemReason(system_error != 0 ? system_error : SystemErrorOf(error));
}

}  // namespace linevet::platform
