// POSIX files behind the DOS drive C:. Paths here are host paths, absolute, "/"-separated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linevet::platform {

// Why a file operation failed, in the terms the program's error numbers need.
enum class FsError {
  kNone,
  kNotFound,        // ENOENT
  kPathNotFound,    // ENOTDIR, a directory on the way missing
  kTooManyFiles,    // EMFILE, ENFILE
  kAccessDenied,    // EACCES, EPERM
  kLockConflict,    // a conflicting record lock of another process
  kReadOnlyMedium,  // EROFS
  kNoSpace,         // ENOSPC, EDQUOT, EFBIG
  kNotRegular,      // a directory, device, FIFO or socket where a regular file is needed
  kNoMedium,        // ENOMEDIUM: drive not ready
  kUnknownMedium,   // EMEDIUMTYPE
  kDeviceFailure,   // EIO and other device failures
  kOther,
};

enum class FileKind { kMissing, kRegular, kDirectory, kOther };

struct FileStatus {
  FileKind kind = FileKind::kMissing;
  bool owner_writable = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;          // bytes, for a regular file
  FsError error = FsError::kNone;  // set when the status could not be read for another reason
};

using FileHandle = int;

// A regular file open for reading, not yet locked; for anything else the handle is -1 and the
// status says what was found.
struct OpenedForReading {
  FsError error = FsError::kNone;
  FileHandle handle = -1;
  FileStatus status;  // from the handle
};

struct WriteOpenResult {
  FsError error = FsError::kNone;
  FileHandle handle = -1;
  bool created = false;  // this open made the file
};

struct IoResult {
  FsError error = FsError::kNone;
  std::size_t bytes = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The host directory that is C:\ (the working directory at start-up).
  virtual std::string RootDirectory() const = 0;

  // Asks whether the medium under a directory is usable (free-space query).
  virtual FsError QuerySpace(const std::string& directory) = 0;

  // Follows symbolic links.
  virtual FileStatus Status(const std::string& path) = 0;

  // Hands the names of a directory (no "." or "..") to visit one at a time, without holding the
  // whole directory, until visit returns false. kNone when the directory was read (or visit
  // stopped), else why it could not be: that may be found out after some names were handed over.
  virtual FsError ForEachName(const std::string& directory,
                              const std::function<bool(std::string_view name)>& visit) = 0;

  // Opens what the path names for reading without blocking and without a lock, and reads its
  // status from the handle, so the open itself is the test of existence; anything but a regular
  // file is closed again at once. A missing name gives kNotFound even when a directory on the
  // way is missing; kPathNotFound when something on the way is not a directory.
  virtual OpenedForReading OpenToRead(const std::string& path) = 0;
  // Takes the shared record lock of a reader on a handle from OpenToRead; kLockConflict when
  // another open holds an exclusive lock on the file.
  virtual FsError LockForReading(FileHandle handle) = 0;

  // Opens a regular file with no other name for writing, without following a symbolic link and
  // without changing it; when the name is free, creates the file empty, readable and writable by
  // its owner whatever the umask, and keeps the descriptor that created it. A symbolic link (to
  // anything) or a file with other hard links is kAccessDenied, so that writing through the
  // handle can never reach another name's data. Takes no lock.
  virtual WriteOpenResult OpenOrCreateForWriting(const std::string& path) = 0;
  // An exclusive record lock on the file of a handle from OpenOrCreateForWriting, which path
  // must still name; kLockConflict when another open holds a lock on it.
  virtual FsError LockForWriting(FileHandle handle, const std::string& path) = 0;
  // Closes a handle whose OpenOrCreateForWriting created the file, and removes the file while
  // path still names it: a failed open leaves nothing of its own making.
  virtual void DiscardCreated(FileHandle handle, const std::string& path) = 0;
  // For a file the user names on the command line: path is relative to the root directory
  // unless it is absolute. Opens the regular file there for writing and empties it, or creates
  // it empty with the permissions the umask leaves. Neither a symbolic link nor anything but a
  // regular file is ever opened (kNotRegular); an exclusive record lock is taken before the file
  // is emptied (kLockConflict when another open holds one: the file is left as it was).
  virtual WriteOpenResult CreateOrEmptyForWriting(const std::string& path) = 0;
  // The file standard output writes to; a kind other than kRegular when it is not a regular file
  // (a terminal, a pipe).
  virtual FileStatus StandardOutputStatus() = 0;

  virtual FileStatus StatusOf(FileHandle handle) = 0;
  virtual IoResult Read(FileHandle handle, char* buffer, std::size_t size) = 0;
  // May store fewer bytes than asked (a full disk, a file size limit): bytes says how many.
  virtual IoResult Write(FileHandle handle, const char* data, std::size_t size) = 0;
  // Cuts the file to length 0 and writes on from position 0.
  virtual FsError TruncateToZero(FileHandle handle) = 0;
  virtual FsError Close(FileHandle handle) = 0;
};

}  // namespace linevet::platform
