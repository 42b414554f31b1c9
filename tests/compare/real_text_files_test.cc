// Text file reading on the real file system, in a temporary directory that is drive C:.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/run_time_error.h"
#include "compare/text_files.h"
#include "names/name_lookup.h"
#include "platform/real_file_system.h"
#include "support/allocation_count.h"
#include "support/child_process.h"
#include "support/raised.h"
#include "support/temp_directory.h"

namespace linevet::compare {
namespace {

using testing::ErrorOf;

using testing::TempDirectory;

class RealTextFiles : public ::testing::Test {
 protected:
  // Everything left in the file after opening it on a fresh channel.
  std::string Contents(const std::string& name) {
    names::NameLookup names(files_);
    ChannelTable channels;
    TextFiles text(files_, names, channels);
    text.OpenInput(name, 1);
    std::string all;
    while (!text.AtEnd(1)) all += Text(text.Reader(1).NextLine()) + "|";
    return all;
  }

  TempDirectory temp_;
  platform::RealFileSystem files_{temp_.path()};
  names::NameLookup names_{files_};
  ChannelTable channels_;
  TextFiles text_{files_, names_, channels_};
};

TEST_F(RealTextFiles, NamesAreFoundWithoutRegardToCaseAndTheExactSpellingWins) {
  temp_.Write("invoice.prg", "lower\r\n");
  temp_.Write("Invoice.Prg", "mixed\r\n");
  temp_.Write("INVOICE.PRG", "upper\r\n");
  temp_.Write("src/Sub/Order.Prg", "order\r\n");
  temp_.Write("LongFileName.prg", "long\r\n");
  EXPECT_EQ(text_.FirstMatchingFile("invoice.prg"), "INVOICE.PRG");
  EXPECT_EQ(Contents("invoice.prg"), "upper|");
  std::filesystem::remove(temp_ / "INVOICE.PRG");
  EXPECT_EQ(Contents("Invoice.prg"), "lower|");
  std::filesystem::remove(temp_ / "invoice.prg");
  EXPECT_EQ(text_.FirstMatchingFile("INVOICE.PRG"), "INVOICE.PRG");
  EXPECT_EQ(Contents("INVOICE.PRG"), "mixed|");

  EXPECT_EQ(text_.FirstMatchingFile("SRC\\SUB\\ORDER.PRG"), "ORDER.PRG");
  EXPECT_EQ(text_.FirstMatchingFile("/src/sub/order.prg"), "ORDER.PRG");
  EXPECT_EQ(Contents("src\\sub\\order.prg"), "order|");
  // A name on disk that is no 8.3 name can never be named.
  EXPECT_EQ(text_.FirstMatchingFile("LONGFILE.PRG"), "");
  EXPECT_EQ(text_.FirstMatchingFile("LONGFI*.*"), "");
}

TEST_F(RealTextFiles, OnlyOrdinaryFilesAreFound) {
  std::filesystem::create_directories(temp_ / "DIR.PRG");
  temp_.Write("target.prg", "t\r\n");
  std::filesystem::create_symlink(temp_ / "target.prg", temp_ / "LINK.PRG");
  std::filesystem::create_symlink(temp_ / "nothing", temp_ / "DANGLING.PRG");
  EXPECT_EQ(text_.FirstMatchingFile("DIR.PRG"), "");
  EXPECT_EQ(text_.FirstMatchingFile("LINK.PRG"), "LINK.PRG");
  EXPECT_EQ(text_.FirstMatchingFile("DANGLING.PRG"), "");
  EXPECT_EQ(text_.FirstMatchingFile("D*.PRG"), "");
  EXPECT_EQ(text_.FirstMatchingFile("NODIR\\TARGET.PRG"), "");
  EXPECT_EQ(ErrorOf([&] { text_.FirstMatchingFile("B:TARGET.PRG"); }), kDeviceUnavailable);
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("DIR.PRG", 1); }), kPathFileAccessError);
}

TEST_F(RealTextFiles, APatternIsFoundButRefusedByTheOpen) {
  temp_.Write("src/Invoice.Prg", "x\r\n");
  EXPECT_EQ(text_.FirstMatchingFile("src\\inv*.prg"), "INVOICE.PRG");
  EXPECT_EQ(text_.FirstMatchingFile("src\\invoic?.p?"), "");
  EXPECT_EQ(text_.FirstMatchingFile("src\\"), "INVOICE.PRG");
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("src\\inv*.prg", 1); }), kBadFileName);
}

TEST_F(RealTextFiles, TheSameFileOnTwoChannelsIsReadIndependently) {
  temp_.Write("A.PRG", "one\r\ntwo\r\n");
  text_.OpenInput("A.PRG", 1);
  text_.OpenInput("a.prg", 2);
  EXPECT_EQ(Text(text_.Reader(1).NextLine()), "one");
  EXPECT_EQ(Text(text_.Reader(1).NextLine()), "two");
  EXPECT_EQ(Text(text_.Reader(2).NextLine()), "one");
  EXPECT_TRUE(text_.AtEnd(1));
  EXPECT_FALSE(text_.AtEnd(2));
  text_.CloseChannels({1, 2});
}

TEST_F(RealTextFiles, AFileLockedByAnotherOpenFileDescriptionIsRefused) {
  temp_.Write("A.PRG", "x\r\n");
  int fd = open((temp_ / "A.PRG").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("A.PRG", 1); }), kPermissionDenied);
  close(fd);
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("A.PRG", 1); }), 0);
}

// The existence test opens what it finds, and the open of the same name takes it over.
TEST_F(RealTextFiles, AFileThatVanishedAfterTheTestIsReadAsItWasFound) {
  temp_.Write("A.PRG", "x\r\n");
  ASSERT_EQ(text_.FirstMatchingFile("A.PRG"), "A.PRG");
  std::filesystem::remove(temp_ / "A.PRG");
  text_.OpenInput("A.PRG", 1);
  EXPECT_EQ(Text(text_.Reader(1).NextLine()), "x");
  // Without the test just before, the open looks for itself.
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("A.PRG", 2); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("NODIR\\A.PRG", 2); }), kPathNotFound);
  temp_.Write("B.PRG", "x\r\n");
  ASSERT_EQ(text_.FirstMatchingFile("B.PRG"), "B.PRG");
  std::filesystem::remove(temp_ / "B.PRG");
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("b.prg", 2); }), kFileNotFound) << "another name";
}

TEST_F(RealTextFiles, AFifoIsAClearErrorAndNeverBlocks) {
  ASSERT_EQ(mkfifo((temp_ / "PIPE.PRG").c_str(), 0644), 0);
  EXPECT_EQ(text_.FirstMatchingFile("PIPE.PRG"), "");
  EXPECT_EQ(text_.FirstMatchingFile("PIPE.*"), "");
  EXPECT_EQ(ErrorOf([&] { text_.OpenInput("PIPE.PRG", 1); }), kPathFileAccessError);
  EXPECT_EQ(files_.OpenOrCreateForWritingAt(files_.Root(), "PIPE.PRG").error,
            platform::FsError::kNotRegular);
}

// Once each directory has been read, looking a name up allocates nothing: names in each case,
// found or not, one after the other as the comparator asks for them.
TEST_F(RealTextFiles, TheLookupOfANameAllocatesNothingOnceItsDirectoryIsKnown) {
  temp_.Write("src/A.PRG", "a\r\n");
  temp_.Write("src/b.prg", "b\r\n");
  temp_.Write("src/c.Prg", "c\r\n");
  const char* names[] = {"SRC\\A.PRG", "SRC\\B.PRG", "SRC\\C.PRG", "SRC\\NONE.PRG"};
  for (const char* name : names) text_.FirstMatchingFile(name);
  std::size_t found = 0;
  const std::size_t before = testing::Allocations();
  for (int round = 0; round < 100; ++round) {
    for (const char* name : names) found += text_.FirstMatchingFile(name).size();
  }
  EXPECT_EQ(testing::Allocations() - before, 0u);
  EXPECT_EQ(found, 100u * 3 * 5);
}

// Run as a user without rights (root passes every permission check): where only the listing of
// a directory could tell whether a name is there, the lookup is a failure, never a missing file;
// a spelling that opens without the listing is used.
TEST_F(RealTextFiles, ADirectoryThatMayNotBeReadIsAFailureNeverAMissingFile) {
  constexpr int kFound = 0;
  constexpr int kNotFound = 1;
  constexpr int kNoUser = 2;
  struct Row {
    mode_t mode;  // of SRC, the same bits for owner, group and others
    const char* name;
    int outcome;  // kFound, kNotFound or the error number
  };
  const Row rows[] = {
      {0111, "SRC\\A.PRG", kFound},
      {0111, "src\\b.prg", kFound},
      {0111, "SRC\\C.PRG", kPathFileAccessError},
      {0111, "SRC\\NONE.PRG", kPathFileAccessError},
      {0111, "SRC\\*.PRG", kPathFileAccessError},
      {0444, "SRC\\A.PRG", kPathFileAccessError},
      {0444, "SRC\\*.PRG", kPathFileAccessError},
      {0000, "SRC\\B.PRG", kPathFileAccessError},
      {0555, "SRC\\C.PRG", kFound},
      {0555, "SRC\\NONE.PRG", kNotFound},
  };
  temp_.Write("src/A.PRG", "a\r\n");
  temp_.Write("src/b.prg", "b\r\n");
  temp_.Write("src/c.Prg", "c\r\n");
  ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0);
  for (const Row& row : rows) {
    ASSERT_EQ(chmod((temp_ / "src").c_str(), row.mode), 0);
    testing::ProgramRun run = testing::RunInChild(
        [&] {
          if (geteuid() == 0 &&
              (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
               setresuid(65534, 65534, 65534) != 0)) {
            return kNoUser;
          }
          platform::RealFileSystem files(temp_.path());
          names::NameLookup names(files);
          ChannelTable channels;
          TextFiles text(files, names, channels);
          Text found;
          if (int error = ErrorOf([&] { found = text.FirstMatchingFile(row.name); }); error != 0) {
            return error;
          }
          if (found.empty()) return kNotFound;
          // What was found is what is read.
          text.OpenInput(row.name, 1);
          return text.Reader(1).NextLine().size() == 1 ? kFound : kNotFound;
        },
        row.name);
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(WIFEXITED(run.status)) << row.name;
    if (WEXITSTATUS(run.status) == kNoUser) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(WEXITSTATUS(run.status), row.outcome)
        << row.name << " in a directory of mode 0" << std::oct << row.mode;
  }
}

TEST_F(RealTextFiles, AShortWriteComesBackAsAShortCount) {
  // /dev/full refuses every byte: no bytes stored is the error itself.
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  platform::IoResult result = files_.Write(fd, "abc", 3);
  EXPECT_EQ(result.error, platform::FsError::kNoSpace);
  EXPECT_EQ(result.bytes, 0u);
  close(fd);
}

}  // namespace
}  // namespace linevet::compare
