// Drive C: on the POSIX file system: calls relative to directory descriptors, open-file-description
// record locks.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace linevet::platform {

class RealFileSystem : public FileSystem {
 public:
  // C:\ is the working directory at start-up, held by a descriptor from then on.
  RealFileSystem();
  explicit RealFileSystem(const std::string& root_directory);
  ~RealFileSystem() override;
  RealFileSystem(const RealFileSystem&) = delete;
  RealFileSystem& operator=(const RealFileSystem&) = delete;

  DirectoryHandle Root() const override { return root_; }
  FsError QuerySpace(DirectoryHandle directory) override;
  FileStatus StatusAt(DirectoryHandle directory, const std::string& name) override;
  OpenedDirectory OpenDirectoryAt(DirectoryHandle directory, const std::string& name) override;
  void CloseDirectory(DirectoryHandle directory) override;
  FsError ForEachEntry(
      DirectoryHandle directory,
      const std::function<bool(std::string_view name, EntryType type)>& visit) override;
  OpenedForReading OpenToReadAt(DirectoryHandle directory, const std::string& name) override;
  FsError LockForReading(FileHandle handle) override;
  WriteOpenResult OpenOrCreateForWritingAt(DirectoryHandle directory,
                                           const std::string& name) override;
  FsError LockForWriting(FileHandle handle, DirectoryHandle directory,
                         const std::string& name) override;
  void DiscardCreated(FileHandle handle, DirectoryHandle directory,
                      const std::string& name) override;
  WriteOpenResult CreateOrEmptyForWriting(const std::string& path) override;
  FileStatus StandardOutputStatus() override;
  FileStatus StatusOf(FileHandle handle) override;
  IoResult Read(FileHandle handle, char* buffer, std::size_t size) override;
  IoResult Write(FileHandle handle, const char* data, std::size_t size) override;
  FsError TruncateToZero(FileHandle handle) override;
  FsError Close(FileHandle handle) override;

 private:
  // -1 when the directory could not be opened: every call in it then fails, the drive's check
  // first.
  int root_ = -1;
  int root_error_ = 0;
};

// The FsError of a system call's errno.
FsError ErrorFromErrno(int error_number);

}  // namespace linevet::platform
