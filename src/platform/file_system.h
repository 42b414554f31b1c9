// POSIX files behind the DOS drive C:, reached through directories held open, never by a path:
// every call on a file takes a held directory and one name in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
  kNotRegular,      // a directory, device, FIFO, socket or looping link where a file is needed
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
  std::uint64_t links = 1;         // names the file has (hard links)
  bool symbolic_link = false;      // from NameStatusAt: the name is a link (kind kOther)
  FsError error = FsError::kNone;  // set when the status could not be read for another reason
  int system_error = 0;            // the system's error number behind error, when it gave one
};

using FileHandle = int;

// A regular file open for reading, not yet locked; for anything else the handle is -1 and the
// status says what was found.
struct OpenedForReading {
  FsError error = FsError::kNone;
  FileHandle handle = -1;
  FileStatus status;     // from the handle
  int system_error = 0;  // the system's error number behind error, when it gave one
};

struct WriteOpenResult {
  FsError error = FsError::kNone;
  FileHandle handle = -1;
  bool created = false;  // this open made the file
};

struct IoResult {
  FsError error = FsError::kNone;
  std::size_t bytes = 0;
  // Why the call failed or stored fewer bytes than asked, when the system said.
  int system_error = 0;
};

// A file made to take a name's place (MakeReplacementAt).
struct Replacement {
  int system_error = 0;  // 0 when made
  FileHandle handle = -1;
};

// A directory of drive C: held open: the root that is C:\, or one opened inside another. Names
// handed with one are single names in it, never paths.
using DirectoryHandle = int;

// What a directory's listing says an entry is, without asking the entry itself.
enum class EntryType : std::uint8_t {
  kUnknown,  // a symbolic link, or a listing that does not say: its status tells
  kRegular,
  kDirectory,
  kOther,  // a FIFO, socket or device
};

struct OpenedDirectory {
  FsError error = FsError::kNone;
  DirectoryHandle handle = -1;
  int system_error = 0;  // the system's error number behind error, when it gave one
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // C:\, held from start-up: renaming it or putting something else at its path changes nothing.
  virtual DirectoryHandle Root() const = 0;

  // Asks whether the medium under a directory is usable (free-space query).
  virtual FsError QuerySpace(DirectoryHandle directory) = 0;

  // Follows symbolic links: one that dangles is kMissing, one that loops kOther (it is there, and
  // no file). Opens nothing, so a FIFO or device is never touched.
  virtual FileStatus StatusAt(DirectoryHandle directory, const std::string& name) = 0;

  // Opens a directory inside another for lookups in it, following a link; needs no permission to
  // list it. kNotFound when the name is not there, kPathNotFound when it is no directory. Besides
  // single names it takes ".." (the directory's parent) and "/" (the file system's root), which
  // Linux names reach.
  virtual OpenedDirectory OpenDirectoryAt(DirectoryHandle directory, const std::string& name) = 0;
  virtual void CloseDirectory(DirectoryHandle directory) = 0;

  // Hands the names of a directory (no "." or "..") and what the listing says each is to visit,
  // one at a time without holding the whole directory, until visit returns false. kNone when the
  // directory was read (or visit stopped), else why it could not be: that may be found out after
  // some names were handed over.
  virtual FsError ForEachEntry(
      DirectoryHandle directory,
      const std::function<bool(std::string_view name, EntryType type)>& visit) = 0;

  // Opens a name for reading without blocking and without a lock, and reads its status from the
  // handle; anything but a regular file is closed again at once (kNotRegular), so the caller
  // opens only what it knows to be a regular file. kNotFound when the name is not there.
  virtual OpenedForReading OpenToReadAt(DirectoryHandle directory, const std::string& name) = 0;
  // Takes the shared record lock of a reader on a handle from OpenToReadAt; kLockConflict when
  // another open holds an exclusive lock on the file.
  virtual FsError LockForReading(FileHandle handle) = 0;

  // Opens a regular file with no other name for writing, without following a symbolic link and
  // without changing it; when the name is free, creates the file empty, readable and writable by
  // its owner whatever the umask, and keeps the descriptor that created it. A symbolic link (to
  // anything) or a file with other hard links is kAccessDenied, so that writing through the
  // handle can never reach another name's data. Takes no lock.
  virtual WriteOpenResult OpenOrCreateForWritingAt(DirectoryHandle directory,
                                                   const std::string& name) = 0;
  // An exclusive record lock on the file of a handle from OpenOrCreateForWritingAt, which the
  // name must still give; kLockConflict when another open holds a lock on it.
  virtual FsError LockForWriting(FileHandle handle, DirectoryHandle directory,
                                 const std::string& name) = 0;
  // Closes a handle whose OpenOrCreateForWritingAt created the file, and removes the file while
  // the name still gives it: a failed open leaves nothing of its own making.
  virtual void DiscardCreated(FileHandle handle, DirectoryHandle directory,
                              const std::string& name) = 0;
  // The directory the program was started in, before any -C: where the names a user gives on
  // the command line are seen from. Root() when the run did not change directory.
  virtual DirectoryHandle Start() const = 0;
  // What the name itself is, a symbolic link not followed (then symbolic_link, kind kOther).
  // Opens nothing. "/" names the system's root directory, wherever directory is.
  virtual FileStatus NameStatusAt(DirectoryHandle directory, const std::string& name) = 0;
  // A new empty file open for writing, made in the directory to take the name's place on the way
  // out; until then no name gives it (where the system cannot make a file without a name, a
  // hidden unique one does). Made with the permissions the umask leaves; the name is not looked
  // at here.
  virtual Replacement MakeReplacementAt(DirectoryHandle directory, const std::string& name) = 0;
  // Puts a file from MakeReplacementAt in place of its name with one rename, whatever the name
  // gives now (a symbolic link there is replaced, never followed), and closes the handle; the
  // system's error number when it could not (the file is then discarded).
  virtual int PutInPlace(FileHandle handle) = 0;
  // Closes a file from MakeReplacementAt and drops it: the name keeps what it gives.
  virtual void Discard(FileHandle handle) = 0;
  // The file standard output writes to; a kind other than kRegular when it is not a regular file
  // (a terminal, a pipe).
  virtual FileStatus StandardOutputStatus() = 0;
  virtual FileStatus StandardErrorStatus() = 0;

  virtual FileStatus StatusOf(FileHandle handle) = 0;
  virtual IoResult Read(FileHandle handle, char* buffer, std::size_t size) = 0;
  // May store fewer bytes than asked (a full disk, a file size limit): bytes says how many.
  virtual IoResult Write(FileHandle handle, const char* data, std::size_t size) = 0;
  // Cuts the file to length 0 and writes on from position 0.
  virtual FsError TruncateToZero(FileHandle handle) = 0;
  virtual FsError Close(FileHandle handle) = 0;
};

}  // namespace linevet::platform
