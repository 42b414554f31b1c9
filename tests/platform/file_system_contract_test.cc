// The same cases against the real and the in-memory file system, so the two cannot drift.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/real_file_system.h"
#include "support/in_memory_file_system.h"
#include "support/temp_directory.h"

namespace linevet::platform {
namespace {

using testing::InMemoryFileSystem;
using testing::TempDirectory;

// A drive C: to set up: paths are relative to its root.
class World {
 public:
  virtual ~World() = default;
  virtual FileSystem& files() = 0;
  virtual void AddFile(const std::string& path, const std::string& bytes, bool writable = true) = 0;
  virtual void AddDirectory(const std::string& path) = 0;
  virtual void AddFifo(const std::string& path) = 0;
  virtual void Remove(const std::string& path) = 0;
  std::string At(const std::string& path) { return files().RootDirectory() + "/" + path; }
};

class RealWorld : public World {
 public:
  FileSystem& files() override { return files_; }
  void AddFile(const std::string& path, const std::string& bytes, bool writable) override {
    temp_.Write(path, bytes);
    if (!writable) chmod((temp_ / path).c_str(), 0444);
  }
  void AddDirectory(const std::string& path) override {
    std::filesystem::create_directories(temp_ / path);
  }
  void AddFifo(const std::string& path) override { mkfifo((temp_ / path).c_str(), 0644); }
  void Remove(const std::string& path) override { std::filesystem::remove_all(temp_ / path); }

 private:
  TempDirectory temp_;
  RealFileSystem files_{temp_.path()};
};

class MemoryWorld : public World {
 public:
  FileSystem& files() override { return files_; }
  void AddFile(const std::string& path, const std::string& bytes, bool writable) override {
    files_.AddFile(At(path), bytes, writable);
  }
  void AddDirectory(const std::string& path) override { files_.AddDirectory(At(path)); }
  void AddFifo(const std::string& path) override { files_.AddOther(At(path)); }
  void Remove(const std::string& path) override { files_.Remove(At(path)); }

 private:
  InMemoryFileSystem files_;
};

using WorldFactory = std::function<std::unique_ptr<World>()>;

class FileSystemContract : public ::testing::TestWithParam<WorldFactory> {
 protected:
  void SetUp() override { world_ = GetParam()(); }
  FileSystem& fs() { return world_->files(); }
  // What is left from the handle's position, read through the file system under test a few
  // bytes at a time.
  std::string ReadRest(FileHandle handle) {
    std::string bytes;
    char buffer[7];
    for (;;) {
      IoResult result = fs().Read(handle, buffer, sizeof buffer);
      EXPECT_EQ(result.error, FsError::kNone);
      if (result.bytes == 0) return bytes;
      bytes.append(buffer, result.bytes);
    }
  }
  std::unique_ptr<World> world_;
};

TEST_P(FileSystemContract, StatusKindsAndIdentity) {
  world_->AddFile("A.PRG", "abc");
  world_->AddFile("RO.PRG", "abc", false);
  world_->AddDirectory("SRC");
  world_->AddFifo("PIPE");
  EXPECT_EQ(fs().Status(world_->At("A.PRG")).kind, FileKind::kRegular);
  EXPECT_TRUE(fs().Status(world_->At("A.PRG")).owner_writable);
  EXPECT_FALSE(fs().Status(world_->At("RO.PRG")).owner_writable);
  EXPECT_EQ(fs().Status(world_->At("SRC")).kind, FileKind::kDirectory);
  EXPECT_EQ(fs().Status(world_->At("PIPE")).kind, FileKind::kOther);
  FileStatus missing = fs().Status(world_->At("NONE/X"));
  EXPECT_EQ(missing.kind, FileKind::kMissing);
  EXPECT_EQ(missing.error, FsError::kNone);
  EXPECT_EQ(fs().QuerySpace(fs().RootDirectory()), FsError::kNone);

  OpenResult opened = fs().OpenForReading(world_->At("A.PRG"));
  ASSERT_EQ(opened.error, FsError::kNone);
  FileStatus by_handle = fs().StatusOf(opened.handle);
  FileStatus by_path = fs().Status(world_->At("A.PRG"));
  EXPECT_EQ(by_handle.device, by_path.device);
  EXPECT_EQ(by_handle.inode, by_path.inode);
  EXPECT_NE(by_path.inode, fs().Status(world_->At("RO.PRG")).inode);
  EXPECT_EQ(fs().Close(opened.handle), FsError::kNone);
}

TEST_P(FileSystemContract, OpenRefusals) {
  world_->AddDirectory("SRC");
  world_->AddFile("A.PRG", "");
  world_->AddFifo("PIPE");
  struct Case {
    std::string path;
    FsError error;
  };
  for (const Case& c :
       {Case{"SRC/NONE.PRG", FsError::kNotFound}, Case{"NODIR/NONE.PRG", FsError::kPathNotFound},
        Case{"A.PRG/X", FsError::kPathNotFound}, Case{"SRC", FsError::kNotRegular},
        Case{"PIPE", FsError::kNotRegular}}) {
    EXPECT_EQ(fs().OpenForReading(world_->At(c.path)).error, c.error) << "read " << c.path;
    EXPECT_EQ(fs().OpenForWriting(world_->At(c.path)).error, c.error) << "write " << c.path;
  }
}

TEST_P(FileSystemContract, OpenToReadTestsExistenceAndLocksAfterwards) {
  world_->AddDirectory("SRC");
  world_->AddFile("A.PRG", "abc");
  world_->AddFifo("PIPE");
  struct Case {
    std::string path;
    FsError error;
    FileKind kind;
  };
  for (const Case& c : {Case{"SRC/NONE.PRG", FsError::kNotFound, FileKind::kMissing},
                        Case{"NODIR/NONE.PRG", FsError::kNotFound, FileKind::kMissing},
                        Case{"A.PRG/X", FsError::kPathNotFound, FileKind::kMissing},
                        Case{"SRC", FsError::kNotRegular, FileKind::kDirectory},
                        Case{"PIPE", FsError::kNotRegular, FileKind::kOther}}) {
    OpenedForReading opened = fs().OpenToRead(world_->At(c.path));
    EXPECT_EQ(opened.error, c.error) << c.path;
    EXPECT_EQ(opened.handle, -1) << c.path;
    EXPECT_EQ(opened.status.kind, c.kind) << c.path;
  }

  OpenedForReading opened = fs().OpenToRead(world_->At("A.PRG"));
  ASSERT_EQ(opened.error, FsError::kNone);
  EXPECT_EQ(opened.status.kind, FileKind::kRegular);
  EXPECT_EQ(opened.status.size, 3u);
  EXPECT_EQ(opened.status.inode, fs().Status(world_->At("A.PRG")).inode);
  // Not locked until asked: a writer may still come in, and then the lock conflicts.
  OpenResult writer = fs().OpenForWriting(world_->At("A.PRG"));
  ASSERT_EQ(writer.error, FsError::kNone);
  EXPECT_EQ(fs().LockForReading(opened.handle), FsError::kLockConflict);
  fs().Close(writer.handle);
  EXPECT_EQ(fs().LockForReading(opened.handle), FsError::kNone);
  EXPECT_EQ(fs().OpenForWriting(world_->At("A.PRG")).error, FsError::kLockConflict);
  EXPECT_EQ(ReadRest(opened.handle), "abc");
  fs().Close(opened.handle);
}

TEST_P(FileSystemContract, ReadsIndependentlyAndAfterRemoval) {
  world_->AddFile("A.PRG", "0123456789abcdef");
  OpenResult first = fs().OpenForReading(world_->At("A.PRG"));
  OpenResult second = fs().OpenForReading(world_->At("A.PRG"));
  ASSERT_EQ(first.error, FsError::kNone);
  ASSERT_EQ(second.error, FsError::kNone);
  char buffer[4];
  EXPECT_EQ(fs().Read(first.handle, buffer, 4).bytes, 4u);
  world_->Remove("A.PRG");
  EXPECT_EQ(ReadRest(second.handle), "0123456789abcdef");
  EXPECT_EQ(ReadRest(first.handle), "456789abcdef");
  fs().Close(first.handle);
  fs().Close(second.handle);
}

TEST_P(FileSystemContract, LocksOfOpenFileDescriptionsConflict) {
  world_->AddFile("A.PRG", "x");
  std::string path = world_->At("A.PRG");
  OpenResult reader = fs().OpenForReading(path);
  ASSERT_EQ(reader.error, FsError::kNone);
  EXPECT_EQ(fs().OpenForWriting(path).error, FsError::kLockConflict);
  fs().Close(reader.handle);
  OpenResult writer = fs().OpenForWriting(path);
  ASSERT_EQ(writer.error, FsError::kNone);
  EXPECT_EQ(fs().OpenForReading(path).error, FsError::kLockConflict);
  EXPECT_EQ(fs().OpenForWriting(path).error, FsError::kLockConflict);
  fs().Close(writer.handle);
  OpenResult again = fs().OpenForReading(path);
  EXPECT_EQ(again.error, FsError::kNone);
  fs().Close(again.handle);
}

TEST_P(FileSystemContract, CreateWriteTruncate) {
  std::string path = world_->At("LIST.LST");
  EXPECT_EQ(fs().CreateFile(path), FsError::kNone);
  EXPECT_NE(fs().CreateFile(path), FsError::kNone);  // must not exist yet
  EXPECT_EQ(fs().CreateFile(world_->At("NODIR/LIST.LST")), FsError::kPathNotFound);
  EXPECT_EQ(fs().Status(path).kind, FileKind::kRegular);

  OpenResult writer = fs().OpenForWriting(path);
  ASSERT_EQ(writer.error, FsError::kNone);
  EXPECT_EQ(fs().Write(writer.handle, "hello", 5).bytes, 5u);
  fs().Close(writer.handle);
  writer = fs().OpenForWriting(path);  // opening keeps what is there
  ASSERT_EQ(writer.error, FsError::kNone);
  EXPECT_EQ(fs().Write(writer.handle, "J", 1).bytes, 1u);
  fs().Close(writer.handle);
  OpenResult reader = fs().OpenForReading(path);
  EXPECT_EQ(ReadRest(reader.handle), "Jello");
  fs().Close(reader.handle);

  writer = fs().OpenForWriting(path);
  EXPECT_EQ(fs().Write(writer.handle, "abc", 3).bytes, 3u);
  EXPECT_EQ(fs().TruncateToZero(writer.handle), FsError::kNone);
  EXPECT_EQ(fs().Write(writer.handle, "xy", 2).bytes, 2u);
  fs().Close(writer.handle);
  reader = fs().OpenForReading(path);
  EXPECT_EQ(ReadRest(reader.handle), "xy");
  fs().Close(reader.handle);
}

TEST_P(FileSystemContract, HandsOverNamesOneAtATimeUntilToldToStop) {
  world_->AddFile("SRC/a.prg", "");
  world_->AddFile("SRC/B.PRG", "");
  world_->AddDirectory("SRC/SUB");
  std::vector<std::string> names;
  EXPECT_EQ(fs().ForEachName(world_->At("SRC"),
                             [&](std::string_view name) {
                               names.emplace_back(name);
                               return true;
                             }),
            FsError::kNone);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.PRG", "SUB", "a.prg"}));  // no "." or ".."

  int visits = 0;
  EXPECT_EQ(fs().ForEachName(world_->At("SRC"), [&](std::string_view) { return ++visits < 2; }),
            FsError::kNone);
  EXPECT_EQ(visits, 2);
  EXPECT_EQ(fs().ForEachName(world_->At("NONE"), [&](std::string_view) { return true; }),
            FsError::kNotFound);
  EXPECT_EQ(fs().ForEachName(world_->At("SRC/a.prg"), [&](std::string_view) { return true; }),
            FsError::kPathNotFound);
}

INSTANTIATE_TEST_SUITE_P(Both, FileSystemContract,
                         ::testing::Values([] { return std::unique_ptr<World>(new RealWorld); },
                                           [] { return std::unique_ptr<World>(new MemoryWorld); }),
                         [](const auto& info) { return info.index == 0 ? "Real" : "InMemory"; });

}  // namespace
}  // namespace linevet::platform
