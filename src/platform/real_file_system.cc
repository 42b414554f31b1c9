#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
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
  status.links = static_cast<std::uint64_t>(info.st_nlink);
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

RealFileSystem::RealFileSystem() : RealFileSystem(".") {}

RealFileSystem::RealFileSystem(const std::string& root_directory)
    : root_(open(root_directory.c_str(), kDirectoryFlags)), root_error_(root_ < 0 ? errno : 0) {}

RealFileSystem::RealFileSystem(const std::string& root_directory, int start)
    : RealFileSystem(root_directory) {
  start_ = start;
}

RealFileSystem::~RealFileSystem() {
  if (root_ >= 0) close(root_);
  if (start_ >= 0) close(start_);
}

int HoldStartingDirectory() {
  int fd = open(".", kDirectoryFlags);
  if (fd >= 0 && fd <= STDERR_FILENO) {
    // A closed standard stream's number stays closed.
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = above;
  }
  return fd;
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
      status.system_error = errno;
    }
    return status;
  }
  return StatusFrom(info);
}

OpenedDirectory RealFileSystem::OpenDirectoryAt(DirectoryHandle directory,
                                                const std::string& name) {
  int fd = openat(directory, name.c_str(), kDirectoryFlags);
  if (fd < 0) return {ErrorFromErrno(errno), -1, errno};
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
    opened.system_error = errno == ENOTDIR ? ENOENT : errno;
    opened.error = ErrorFromErrno(opened.system_error);
    return opened;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    opened.system_error = errno;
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

FileStatus RealFileSystem::NameStatusAt(DirectoryHandle directory, const std::string& name) {
  struct stat info;
  if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    FileStatus status;
    if (errno != ENOENT) {
      status.error = ErrorFromErrno(errno);
      status.system_error = errno;
    }
    return status;
  }
  FileStatus status = StatusFrom(info);
  status.symbolic_link = S_ISLNK(info.st_mode);
  return status;
}

namespace {

// A replacement made and neither put in place nor discarded yet, kept where a signal handler can
// read it without allocating. A slot is free while fd is -1; armed only while it may be placed.
struct Pending {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  int directory = -1;    // its own descriptor of the directory
  bool unnamed = false;  // made without a name; else it has the temporary name already
  bool existed = false;  // what the name gave when the replacement was made
  dev_t device = 0;
  ino_t inode = 0;
  char name[NAME_MAX + 1] = {};
  char temporary[48] = {};      // hidden, of this process alone; its last letter varies
  char by_descriptor[48] = {};  // the /proc path of fd, for a link without the capability
  // Bytes written and not yet stored, whole writes only: the handler stores them too.
  volatile sig_atomic_t held = 0;
};

constexpr int kMaxPending = 8;
constexpr std::size_t kHeldBytes = 64 * 1024;
Pending pending_replacements[kMaxPending];
char held_bytes[kMaxPending][kHeldBytes];

char* HeldBytesOf(const Pending& slot) { return held_bytes[&slot - pending_replacements]; }

// Async-signal-safe: 0, or the system's error number.
int StoreAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? errno : ENOSPC;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return 0;
}

// No handler runs while a slot changes hands.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// The slot of a handle, or with -1 a free one.
Pending* PendingOf(int fd) {
  for (Pending& slot : pending_replacements) {
    if (slot.fd == fd) return &slot;
  }
  return nullptr;
}

char& LastLetter(Pending& slot) {
  std::size_t length = 0;
  while (slot.temporary[length + 1] != '\0') ++length;
  return slot.temporary[length];
}

// Gives the unnamed file its temporary name; false with errno set when it cannot.
bool LinkUnderTemporary(Pending& slot) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    LastLetter(slot) = letter;
    int linked = linkat(slot.fd, "", slot.directory, slot.temporary, AT_EMPTY_PATH);
    // Linking a descriptor itself needs a capability an ordinary user lacks.
    if (linked != 0 && errno == ENOENT) {
      linked =
          linkat(AT_FDCWD, slot.by_descriptor, slot.directory, slot.temporary, AT_SYMLINK_FOLLOW);
    }
    if (linked == 0) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// What the slot holds, stored; async-signal-safe.
int StoreHeld(Pending& slot) {
  const int error = StoreAll(slot.fd, HeldBytesOf(slot), static_cast<std::size_t>(slot.held));
  slot.held = 0;
  return error;
}

// One rename over the name; async-signal-safe. 0 or the system's error number.
int Place(Pending& slot) {
  if (slot.unnamed && !LinkUnderTemporary(slot)) return errno;
  if (renameat(slot.directory, slot.temporary, slot.directory, slot.name) != 0) {
    const int error = errno;
    unlinkat(slot.directory, slot.temporary, 0);
    return error;
  }
  return 0;
}

void Release(Pending& slot) {
  close(slot.fd);
  close(slot.directory);
  slot.fd = -1;
  slot.directory = -1;
}

}  // namespace

void PutReplacementsInPlaceFromSignal() {
  const int saved_errno = errno;
  for (Pending& slot : pending_replacements) {
    if (!slot.armed) continue;
    slot.armed = 0;
    // A name that gives something else since (a file the run found it reads, one put there by
    // another program) keeps it.
    struct stat now;
    const bool there = fstatat(slot.directory, slot.name, &now, AT_SYMLINK_NOFOLLOW) == 0;
    const bool same = slot.existed ? there && now.st_dev == slot.device && now.st_ino == slot.inode
                                   : !there && errno == ENOENT;
    if (same && StoreHeld(slot) == 0) Place(slot);
  }
  errno = saved_errno;
}

Replacement RealFileSystem::MakeReplacementAt(DirectoryHandle directory, const std::string& name) {
  if (name.size() > NAME_MAX) return {ENAMETOOLONG, -1};
  if (name.empty() || name.find('/') != std::string::npos) return {EINVAL, -1};
  SignalsHeld held;
  Pending* slot = PendingOf(-1);
  if (slot == nullptr) return {EMFILE, -1};
  const int own_directory = fcntl(directory, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (own_directory < 0) return {errno, -1};
  struct stat named;
  slot->existed = fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
  slot->device = slot->existed ? named.st_dev : 0;
  slot->inode = slot->existed ? named.st_ino : 0;
  std::memcpy(slot->name, name.c_str(), name.size() + 1);
  std::snprintf(slot->temporary, sizeof slot->temporary, ".linevet-%ld-%d-a",
                static_cast<long>(getpid()), static_cast<int>(slot - pending_replacements));

  int fd = openat(own_directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  slot->unnamed = fd >= 0;
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files here: a hidden name of this process's own, made afresh.
    for (char letter = 'a'; letter <= 'z' && fd < 0; ++letter) {
      LastLetter(*slot) = letter;
      fd = openat(own_directory, slot->temporary,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    const int error = errno;
    close(own_directory);
    return {error, -1};
  }
  if (fd <= STDERR_FILENO) {
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = above;
    if (fd < 0) {
      const int error = errno;
      close(own_directory);
      return {error, -1};
    }
  }
  std::snprintf(slot->by_descriptor, sizeof slot->by_descriptor, "/proc/self/fd/%d", fd);
  slot->fd = fd;
  slot->directory = own_directory;
  slot->armed = 1;
  return {0, fd};
}

int RealFileSystem::PutInPlace(FileHandle handle) {
  SignalsHeld held;
  Pending* slot = handle < 0 ? nullptr : PendingOf(handle);
  if (slot == nullptr) return EBADF;
  slot->armed = 0;
  int error = StoreHeld(*slot);
  if (error == 0) {
    error = Place(*slot);
  } else if (!slot->unnamed) {
    unlinkat(slot->directory, slot->temporary, 0);
  }
  Release(*slot);
  return error;
}

void RealFileSystem::Discard(FileHandle handle) {
  SignalsHeld held;
  Pending* slot = handle < 0 ? nullptr : PendingOf(handle);
  if (slot == nullptr) return;
  slot->armed = 0;
  slot->held = 0;
  if (!slot->unnamed) unlinkat(slot->directory, slot->temporary, 0);
  Release(*slot);
}

FileStatus RealFileSystem::StandardOutputStatus() {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0) return {};
  return StatusFrom(info);
}

FileStatus RealFileSystem::StandardErrorStatus() {
  struct stat info;
  if (fstat(STDERR_FILENO, &info) != 0) return {};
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
  // A replacement keeps what it is given and stores it a buffer at a time; whatever it kept is
  // stored before it is put in place, by a signal's handler too.
  if (Pending* slot = handle < 0 ? nullptr : PendingOf(handle); slot != nullptr) {
    auto held = static_cast<std::size_t>(slot->held);
    if (held + size > kHeldBytes) {
      SignalsHeld blocked;
      int error = StoreHeld(*slot);
      if (error == 0 && size > kHeldBytes) error = StoreAll(handle, data, size);
      if (error != 0) return {ErrorFromErrno(error), 0, error};
      if (size > kHeldBytes) return {FsError::kNone, size};
      held = 0;
    }
    std::memcpy(HeldBytesOf(*slot) + held, data, size);
    // The bytes are in place before the handler may see them.
    std::atomic_signal_fence(std::memory_order_release);
    slot->held = static_cast<sig_atomic_t>(held + size);
    return {FsError::kNone, size};
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t count = write(handle, data + done, size - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) break;
    const int system_error = errno;
    FsError error = ErrorFromErrno(system_error);
    // Some bytes stored and then no room: the caller sees the short count, and why.
    if (done > 0 && error == FsError::kNoSpace) return {FsError::kNone, done, system_error};
    return {error, done, system_error};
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
