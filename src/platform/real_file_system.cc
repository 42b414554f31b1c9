#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

namespace linevet::platform {
namespace {

std::string WorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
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

// ENOENT comes here only from the open that creates, where it means a directory on the way is
// missing.
FsError WriteOpenError(const std::string& path, int error_number) {
  if (error_number == ENOENT) return FsError::kPathNotFound;
  // A FIFO without a reader refuses a non-blocking open for writing with ENXIO.
  if (error_number == ENXIO) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return FsError::kNotRegular;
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
      return FsError::kNotRegular;
    default:
      return FsError::kOther;
  }
}

RealFileSystem::RealFileSystem() : root_(WorkingDirectory()) {}

RealFileSystem::RealFileSystem(std::string root_directory) : root_(std::move(root_directory)) {}

RealFileSystem::~RealFileSystem() {
  if (last_directory_fd_ >= 0) close(last_directory_fd_);
}

FsError RealFileSystem::QuerySpace(const std::string& directory) {
  struct statvfs info;
  if (statvfs(directory.c_str(), &info) != 0) return ErrorFromErrno(errno);
  return FsError::kNone;
}

FileStatus RealFileSystem::Status(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    FileStatus status;
    if (errno != ENOENT && errno != ENOTDIR) status.error = ErrorFromErrno(errno);
    return status;
  }
  return StatusFrom(info);
}

FsError RealFileSystem::ForEachName(const std::string& directory,
                                    const std::function<bool(std::string_view name)>& visit) {
  // Closed also when visit raises.
  std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(directory.c_str()), closedir);
  if (stream == nullptr) return ErrorFromErrno(errno);
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(stream.get());
    if (entry == nullptr) return ErrorFromErrno(errno);
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!visit(name)) return FsError::kNone;
  }
}

OpenedForReading RealFileSystem::OpenToRead(const std::string& path) {
  OpenedForReading opened;
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string::size_type slash = path.rfind('/');
  int fd;
  if (slash == std::string::npos || slash == 0) {
    fd = open(path.c_str(), kFlags);
  } else {
    std::string_view directory(path.data(), slash);
    if (last_directory_fd_ < 0 || directory != last_directory_) {
      if (last_directory_fd_ >= 0) close(last_directory_fd_);
      last_directory_.assign(directory);
      last_directory_fd_ = open(last_directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A directory that does not open leaves the whole path to say why.
    fd = last_directory_fd_ >= 0 ? openat(last_directory_fd_, path.c_str() + slash + 1, kFlags)
                                 : open(path.c_str(), kFlags);
  }
  // O_NONBLOCK stays: a regular file ignores it, and a FIFO or device never waits.
  if (fd < 0) {
    opened.error = ErrorFromErrno(errno);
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

bool SameFile(int fd, const std::string& path) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

WriteOpenResult RealFileSystem::OpenOrCreateForWriting(const std::string& path) {
  // A name that appears between the two opens (another run creating it) is opened as existing;
  // one that keeps appearing and vanishing is treated as held by another program.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
    if (errno != ENOENT) return {WriteOpenError(path, errno), -1, false};

    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {WriteOpenError(path, errno), -1, false};
    }
    if (FsError error = GiveOwnerReadWrite(fd); error != FsError::kNone) {
      DiscardCreated(fd, path);
      return {error, -1, false};
    }
    return {FsError::kNone, fd, true};
  }
  return {FsError::kLockConflict, -1, false};
}

FsError RealFileSystem::LockForWriting(FileHandle handle, const std::string& path) {
  if (FsError error = Lock(handle, F_WRLCK); error != FsError::kNone) return error;
  // The run that created the name gave it up between our open and our lock: what is held is no
  // longer the list file.
  if (!SameFile(handle, path)) return FsError::kLockConflict;
  return FsError::kNone;
}

void RealFileSystem::DiscardCreated(FileHandle handle, const std::string& path) {
  if (SameFile(handle, path)) unlink(path.c_str());
  close(handle);
}

WriteOpenResult RealFileSystem::CreateOrEmptyForWriting(const std::string& path) {
  const std::string full = path.empty() || path.front() == '/' ? path : root_ + "/" + path;
  // What is there is asked first, so that a device or FIFO is never opened, not even for a
  // moment; the check on the descriptor below catches one put there since.
  struct stat named;
  if (lstat(full.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    return {FsError::kNotRegular, -1, false};
  }
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  bool created = false;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = open(full.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = open(full.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) return {FsError::kNotRegular, -1, false};
    if (errno == EEXIST) return {FsError::kLockConflict, -1, false};
    return {WriteOpenError(full, errno), -1, false};
  }
  auto refuse = [&](FsError error) -> WriteOpenResult {
    if (created) {
      DiscardCreated(fd, full);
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
