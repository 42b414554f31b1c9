// The program file is read again after its verdict, so whatever stands in its place by then is
// named in the diff with the system's own reason, and what is no regular file is never opened.
#include "report/diff_writer.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/real_file_system.h"
#include "support/child_process.h"
#include "support/in_memory_file_system.h"
#include "support/temp_directory.h"

namespace linevet::report {
namespace {

using platform::FsError;
using testing::InMemoryFileSystem;
using Operation = InMemoryFileSystem::Operation;

class TextOutput : public DiffOutput {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// The diff of procedure P of ALLPROCS.PRG after the comparison found one pair differing from
// src/P.PRG.
std::string DiffOfP(platform::FileSystem& files) {
  TextOutput output;
  DiffWriter writer(files, output, "");
  compare::ProcedureStart start;
  start.name = "P";
  start.line = 1;
  start.proc_file = "ALLPROCS.PRG";
  writer.ProcedureStarted(start);
  compare::ProcedureVerdict verdict;
  verdict.mismatches = 1;
  verdict.ext_file = "src/P.PRG";
  writer.VerdictReached(verdict);
  return output.text;
}

TEST(DiffWriter, WhatStandsWhereTheProgramFileWasIsNamedWithTheSystemsReason) {
  const struct {
    const char* what;
    std::function<void(InMemoryFileSystem&)> change;
    std::string reason;
  } rows[] = {
      {"a FIFO", [](auto& disk) { disk.AddOther("/c/src/P.PRG"); }, "Not a regular file"},
      {"a directory", [](auto& disk) { disk.AddDirectory("/c/src/P.PRG"); }, "Not a regular file"},
      {"nothing", [](auto&) {}, "No such file or directory"},
      {"a file the open is refused",
       [](auto& disk) {
         disk.AddFile("/c/src/P.PRG", "old\n");
         disk.FailPath("/c/src/P.PRG", Operation::kOpenRead, FsError::kAccessDenied);
       },
       "Permission denied"},
      {"a file whose open fails with a number of its own",
       [](auto& disk) {
         disk.AddFile("/c/src/P.PRG", "old\n");
         disk.FailNthWith(Operation::kOpenRead, 2, ENAMETOOLONG);  // after ALLPROCS.PRG's
       },
       "File name too long"},
      {"a file that cannot be read",
       [](auto& disk) {
         disk.AddFile("/c/src/P.PRG", "old\n");
         disk.FailPath("/c/src/P.PRG", Operation::kRead, FsError::kDeviceFailure);
       },
       "Input/output error"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    InMemoryFileSystem disk;
    disk.AddFile("/c/ALLPROCS.PRG", "PROCEDURE P\nnew\n");
    disk.AddDirectory("/c/src");
    row.change(disk);
    EXPECT_EQ(DiffOfP(disk), "# P: not shown: src/P.PRG: " + row.reason + "\n");
    const auto& log = disk.AccessLog();
    if (disk.Status("/c/src/P.PRG").kind != platform::FileKind::kRegular) {
      EXPECT_EQ(std::count_if(log.begin(), log.end(),
                              [](const std::string& line) {
                                return line.starts_with("open-read") && line.ends_with("P.PRG");
                              }),
                0);
    }
    EXPECT_EQ(disk.OpenHandleCount(), 0);
  }
}

// On the real system a FIFO with no writer would hold a blocking open for good; the child that
// tries it is killed at the rig's deadline and the test fails.
TEST(DiffWriter, AFifoInPlaceOfTheProgramFileIsNotWaitedFor) {
  const testing::TempDirectory dir("diff-fifo");
  dir.Write("ALLPROCS.PRG", "PROCEDURE P\nnew\n");
  std::filesystem::create_directory(dir / "src");
  ASSERT_EQ(mkfifo((dir / "src/P.PRG").c_str(), 0600), 0);
  const testing::ProgramRun run = testing::RunInChild(
      [&] {
        platform::RealFileSystem files(dir.path());
        dir.Write("out.diff", DiffOfP(files));
        return 0;
      },
      "the diff writer with a FIFO for its program file");
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_EQ(dir.Read("out.diff"), "# P: not shown: src/P.PRG: Not a regular file\n");
}

}  // namespace
}  // namespace linevet::report
