#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace linevet::platform {
namespace {

// Held for lookups only: a directory opened so needs no permission of its own, and opening it
// never touches a device.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

EntryType TypeOf(unsigned char d_type) {
  switch (d_type) {
    case DT_REG:
      return EntryType::kRegular;
    case DT_DIR:
      return EntryType::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      return EntryType::kUnknown;
    default:
      return EntryType::kOther;
  }
}

FileStatus StatusFrom(const struct stat& info) {
  FileStatus status;
  if (S_ISREG(info.st_mode)) {
    status.kind = FileKind::kRegular;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = FileKind::kDirectory;
  } else {
    status.kind = FileKind::kOther;
  }
  status.owner_writable = (info.st_mode & S_IWUSR) != 0;
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return status;
}

// ENOENT comes here only from the open that creates, where it means the directory is gone.
FsError WriteOpenError(int directory, const std::string& name, int error_number) {
  if (error_number == ENOENT) return FsError::kPathNotFound;
  // A FIFO without a reader refuses a non-blocking open for writing with ENXIO.
  if (error_number == ENXIO) {
    struct stat info;
    if (fstatat(directory, name.c_str(), &info, 0) == 0 && !S_ISREG(info.st_mode)) {
      return FsError::kNotRegular;
    }
  }
  return ErrorFromErrno(error_number);
}

// Locks the whole file for the handle's open file description, never waiting.
FsError Lock(int fd, short lock_type) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = lock_type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return FsError::kNone;
  if (errno == EAGAIN || errno == EACCES) return FsError::kLockConflict;
  return ErrorFromErrno(errno);
}

}  // namespace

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

RealFileSystem::RealFileSystem() : RealFileSystem(".") {}

RealFileSystem::RealFileSystem(const std::string& root_directory)
    : root_(open(root_directory.c_str(), kDirectoryFlags)), root_error_(root_ < 0 ? errno : 0) {}

RealFileSystem::~RealFileSystem() {
  if (root_ >= 0) close(root_);
}

FsError RealFileSystem::QuerySpace(DirectoryHandle directory) {
  if (directory == root_ && root_ < 0) return ErrorFromErrno(root_error_);
  struct statvfs info;
  if (fstatvfs(directory, &info) != 0) return ErrorFromErrno(errno);
  return FsError::kNone;
}

FileStatus RealFileSystem::StatusAt(DirectoryHandle directory, const std::string& name) {
  struct stat info;
  if (fstatat(directory, name.c_str(), &info, 0) != 0) {
    FileStatus status;
    // A link that leads nowhere, or through a file, dangles.
    if (errno == ELOOP) {
      status.kind = FileKind::kOther;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      status.error = ErrorFromErrno(errno);
    }
    return status;
  }
  return StatusFrom(info);
}

OpenedDirectory RealFileSystem::OpenDirectoryAt(DirectoryHandle directory,
                                                const std::string& name) {
  int fd = openat(directory, name.c_str(), kDirectoryFlags);
  if (fd < 0) return {ErrorFromErrno(errno), -1};
  return {FsError::kNone, fd};
}

void RealFileSystem::CloseDirectory(DirectoryHandle directory) {
  if (directory >= 0 && directory != root_) close(directory);
}

FsError RealFileSystem::ForEachEntry(
    DirectoryHandle directory,
    const std::function<bool(std::string_view name, EntryType type)>& visit) {
  // The held descriptor may not read: the listing opens the directory itself anew.
  int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ErrorFromErrno(errno);
  // Closed also when visit raises.
  std::unique_ptr<DIR, int (*)(DIR*)> stream(fdopendir(fd), closedir);
  if (stream == nullptr) {
    FsError error = ErrorFromErrno(errno);
    close(fd);
    return error;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(stream.get());
    if (entry == nullptr) return ErrorFromErrno(errno);
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!visit(name, TypeOf(entry->d_type))) return FsError::kNone;
  }
}

OpenedForReading RealFileSystem::OpenToReadAt(DirectoryHandle directory, const std::string& name) {
  OpenedForReading opened;
  // O_NONBLOCK stays: a regular file ignores it, and a FIFO or device never waits.
  int fd = openat(directory, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A link through a file leads nowhere, as one to a missing name does.
    opened.error = errno == ENOTDIR ? FsError::kNotFound : ErrorFromErrno(errno);
    return opened;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    opened.error = ErrorFromErrno(errno);
    close(fd);
    return opened;
  }
  opened.status = StatusFrom(info);
  if (opened.status.kind != FileKind::kRegular) {
    opened.error = FsError::kNotRegular;
    close(fd);
    return opened;
  }
  opened.handle = fd;
  return opened;
}

FsError RealFileSystem::LockForReading(FileHandle handle) { return Lock(handle, F_RDLCK); }

namespace {

// What the descriptor of an existing name may be written through: a regular file with one name.
FsError CheckWritable(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(info.st_mode)) return FsError::kNotRegular;
  if (info.st_nlink != 1) return FsError::kAccessDenied;
  return FsError::kNone;
}

// Owner read and write on a file this run created, whatever the umask took away.
FsError GiveOwnerReadWrite(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return ErrorFromErrno(errno);
  mode_t mode = (info.st_mode & 07777) | S_IRUSR | S_IWUSR;
  if (mode != (info.st_mode & 07777) && fchmod(fd, mode) != 0) return ErrorFromErrno(errno);
  return FsError::kNone;
}

bool SameFile(int fd, int directory, const std::string& name) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) == 0 &&
         fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

WriteOpenResult RealFileSystem::OpenOrCreateForWritingAt(DirectoryHandle directory,
                                                         const std::string& name) {
  // A name that appears between the two opens (another run creating it) is opened as existing;
  // one that keeps appearing and vanishing is treated as held by another program.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = openat(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      FsError error = CheckWritable(fd);
      int flags = fcntl(fd, F_GETFL);
      if (error == FsError::kNone && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)) {
        error = ErrorFromErrno(errno);
      }
      if (error != FsError::kNone) {
        close(fd);
        return {error, -1, false};
      }
      return {FsError::kNone, fd, false};
    }
    if (errno == ELOOP) return {FsError::kAccessDenied, -1, false};  // a symbolic link
    if (errno != ENOENT) return {WriteOpenError(directory, name, errno), -1, false};

    fd =
        openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {WriteOpenError(directory, name, errno), -1, false};
    }
    if (FsError error = GiveOwnerReadWrite(fd); error != FsError::kNone) {
      DiscardCreated(fd, directory, name);
      return {error, -1, false};
    }
    return {FsError::kNone, fd, true};
  }
  return {FsError::kLockConflict, -1, false};
}

FsError RealFileSystem::LockForWriting(FileHandle handle, DirectoryHandle directory,
                                       const std::string& name) {
  if (FsError error = Lock(handle, F_WRLCK); error != FsError::kNone) return error;
  // The run that created the name gave it up between our open and our lock: what is held is no
  // longer the list file.
  if (!SameFile(handle, directory, name)) return FsError::kLockConflict;
  return FsError::kNone;
}

void RealFileSystem::DiscardCreated(FileHandle handle, DirectoryHandle directory,
                                    const std::string& name) {
  if (SameFile(handle, directory, name)) unlinkat(directory, name.c_str(), 0);
  close(handle);
}

WriteOpenResult RealFileSystem::CreateOrEmptyForWriting(const std::string& path) {
  // Relative to the directory held as C:\ (an absolute path is taken as it is).
  const char* at = path.c_str();
  // What is there is asked first, so that a device or FIFO is never opened, not even for a
  // moment; the check on the descriptor below catches one put there since.
  struct stat named;
  if (fstatat(root_, at, &named, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(named.st_mode)) {
    return {FsError::kNotRegular, -1, false};
  }
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  bool created = false;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = openat(root_, at, kFlags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = openat(root_, at, kFlags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) return {FsError::kNotRegular, -1, false};
    if (errno == EEXIST) return {FsError::kLockConflict, -1, false};
    return {WriteOpenError(root_, path, errno), -1, false};
  }
  auto refuse = [&](FsError error) -> WriteOpenResult {
    if (created) {
      DiscardCreated(fd, root_, path);
    } else {
      close(fd);
    }
    return {error, -1, false};
  };
  struct stat held;
  if (fstat(fd, &held) != 0) return refuse(ErrorFromErrno(errno));
  if (!S_ISREG(held.st_mode)) return refuse(FsError::kNotRegular);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return refuse(ErrorFromErrno(errno));
  }
  if (FsError error = Lock(fd, F_WRLCK); error != FsError::kNone) return refuse(error);
  if (!created && ftruncate(fd, 0) != 0) return refuse(ErrorFromErrno(errno));
  return {FsError::kNone, fd, created};
}

FileStatus RealFileSystem::StandardOutputStatus() {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0) return {};
  return StatusFrom(info);
}

FileStatus RealFileSystem::StatusOf(FileHandle handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) {
    FileStatus status;
    status.error = ErrorFromErrno(errno);
    return status;
  }
  return StatusFrom(info);
}

IoResult RealFileSystem::Read(FileHandle handle, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t count = read(handle, buffer, size);
    if (count >= 0) return {FsError::kNone, static_cast<std::size_t>(count)};
    if (errno != EINTR) return {ErrorFromErrno(errno), 0};
  }
}

IoResult RealFileSystem::Write(FileHandle handle, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t count = write(handle, data + done, size - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) break;
    FsError error = ErrorFromErrno(errno);
    // Some bytes stored and then no room: the caller sees the short count.
    if (done > 0 && error == FsError::kNoSpace) break;
    return {error, done};
  }
  return {FsError::kNone, done};
}

FsError RealFileSystem::TruncateToZero(FileHandle handle) {
  if (ftruncate(handle, 0) != 0) return ErrorFromErrno(errno);
  if (lseek(handle, 0, SEEK_SET) < 0) return ErrorFromErrno(errno);
  return FsError::kNone;
}

FsError RealFileSystem::Close(FileHandle handle) {
  // On Linux the descriptor is gone even when close reports EINTR.
  if (close(handle) != 0 && errno != EINTR) return ErrorFromErrno(errno);
  return FsError::kNone;
}

}  // namespace linevet::platform
