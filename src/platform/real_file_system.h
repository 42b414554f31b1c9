// Drive C: on the POSIX file system: plain system calls, open-file-description record locks.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace linevet::platform {

class RealFileSystem : public FileSystem {
 public:
  // C:\ is the working directory at start-up.
  RealFileSystem();
  explicit RealFileSystem(std::string root_directory);
  ~RealFileSystem() override;
  RealFileSystem(const RealFileSystem&) = delete;
  RealFileSystem& operator=(const RealFileSystem&) = delete;

  std::string RootDirectory() const override { return root_; }
  FsError QuerySpace(const std::string& directory) override;
  FileStatus Status(const std::string& path) override;
  FsError ForEachName(const std::string& directory,
                      const std::function<bool(std::string_view name)>& visit) override;
  OpenedForReading OpenToRead(const std::string& path) override;
  FsError LockForReading(FileHandle handle) override;
  WriteOpenResult OpenOrCreateForWriting(const std::string& path) override;
  FsError LockForWriting(FileHandle handle, const std::string& path) override;
  void DiscardCreated(FileHandle handle, const std::string& path) override;
  WriteOpenResult CreateOrEmptyForWriting(const std::string& path) override;
  FileStatus StandardOutputStatus() override;
  FileStatus StatusOf(FileHandle handle) override;
  IoResult Read(FileHandle handle, char* buffer, std::size_t size) override;
  IoResult Write(FileHandle handle, const char* data, std::size_t size) override;
  FsError TruncateToZero(FileHandle handle) override;
  FsError Close(FileHandle handle) override;

 private:
  std::string root_;
  // The directory of the last OpenToRead, kept open so that the next name in it is opened
  // relative to it without walking its path again.
  std::string last_directory_;
  int last_directory_fd_ = -1;
};

// The FsError of a system call's errno.
FsError ErrorFromErrno(int error_number);

}  // namespace linevet::platform
