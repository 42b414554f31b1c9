#include "names/name_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/in_memory_file_system.h"

namespace linevet::names {
namespace {

using platform::FileKind;
using platform::FsError;
using testing::InMemoryFileSystem;
using Operation = InMemoryFileSystem::Operation;

// The paths of the calls of one kind in the access log ("status ", "open-read ").
std::vector<std::string> CallsOf(const InMemoryFileSystem& disk, std::string_view kind) {
  std::vector<std::string> calls;
  for (const std::string& line : disk.AccessLog()) {
    if (line.starts_with(kind)) calls.push_back(line.substr(kind.size()));
  }
  return calls;
}

std::vector<std::string> StatusCalls(const InMemoryFileSystem& disk) {
  return CallsOf(disk, "status ");
}

std::vector<std::string> OpenCalls(const InMemoryFileSystem& disk) {
  return CallsOf(disk, "open-read ");
}

NameLookup::Opened Open(NameLookup& names, InMemoryFileSystem& disk,
                        const std::vector<std::string>& components) {
  NameLookup::Opened opened;
  names.OpenRegular(components, opened);
  if (opened.handle >= 0) disk.Close(opened.handle);
  return opened;
}

TEST(NameLookup, EachDirectoryIsReadOnceAndFoundOnceForTheRun) {
  InMemoryFileSystem disk;
  disk.AddFile("/c/src/Sub/a.prg", "A\r\n");
  disk.AddFile("/c/src/Sub/B.PRG", "");
  NameLookup names(disk);

  NameLookup::Opened a = Open(names, disk, {"SRC", "SUB", "A.PRG"});
  EXPECT_EQ(a.host_path, "/c/src/Sub/a.prg");
  EXPECT_EQ(a.status.kind, FileKind::kRegular);
  EXPECT_EQ(a.status.inode, disk.Status("/c/src/Sub/a.prg").inode);

  disk.ClearAccessLog();
  EXPECT_EQ(Open(names, disk, {"SRC", "SUB", "A.PRG"}).host_path, "/c/src/Sub/a.prg");
  EXPECT_EQ(Open(names, disk, {"SRC", "SUB", "B.PRG"}).host_path, "/c/src/Sub/B.PRG");
  EXPECT_EQ(OpenCalls(disk), (std::vector<std::string>{"/c/src/Sub/a.prg", "/c/src/Sub/B.PRG"}))
      << "the spelling the directory holds, and nothing else";
  EXPECT_EQ(StatusCalls(disk), std::vector<std::string>{});

  disk.ClearAccessLog();
  NameLookup::Opened missing = Open(names, disk, {"SRC", "SUB", "NONE.PRG"});
  EXPECT_EQ(missing.host_path, "/c/src/Sub/NONE.PRG");
  EXPECT_EQ(missing.error, FsError::kNotFound);
  EXPECT_EQ(missing.status.kind, FileKind::kMissing);
  // Probed in both cases all the same: it may have been made since the directory was read.
  EXPECT_EQ(OpenCalls(disk),
            (std::vector<std::string>{"/c/src/Sub/NONE.PRG", "/c/src/Sub/none.prg"}));
  EXPECT_EQ(names.HostPath({"SRC", "SUB", "B.PRG"}).host_path, "/c/src/Sub/B.PRG");
  EXPECT_EQ(disk.Calls(Operation::kList), 3) << "/c, /c/src and /c/src/Sub, each read once";
}

// Spellings are tried exact, lower case, then mixed case in byte order, until one is what the
// lookup needs: a regular file to open, a directory on the way, anything for HostPath.
TEST(NameLookup, SpellingsAreTriedUntilOneIsWhatIsWanted) {
  enum Kind { kFile, kDir, kFifo };
  struct Entry {
    const char* path;
    Kind kind;
  };
  struct Row {
    const char* name;
    std::vector<Entry> disk;  // made in this order, which is the order the directory lists
    std::vector<std::string> components;
    std::string found;      // OpenRegular's host path
    FileKind kind;          // and its kind
    std::string host_path;  // HostPath
  };
  const Row rows[] = {
      {"DirectoryHidesNoLowerCaseFile",
       {{"/c/SRC/CALC.PRG", kDir}, {"/c/SRC/calc.prg", kFile}},
       {"SRC", "CALC.PRG"},
       "/c/SRC/calc.prg",
       FileKind::kRegular,
       "/c/SRC/CALC.PRG"},
      {"FifoHidesNoMixedCaseFile",
       {{"/c/P.PRG", kFifo}, {"/c/P.pRg", kFile}},
       {"P.PRG"},
       "/c/P.pRg",
       FileKind::kRegular,
       "/c/P.PRG"},
      {"DirectoryInLowerCaseHidesNoMixedCaseFile",
       {{"/c/calc.prg", kDir}, {"/c/Calc.Prg", kFile}},
       {"CALC.PRG"},
       "/c/Calc.Prg",
       FileKind::kRegular,
       "/c/calc.prg"},
      {"NothingRegularGivesTheFirstThatExists",
       {{"/c/X.PRG", kFifo}, {"/c/x.prg", kDir}},
       {"X.PRG"},
       "/c/X.PRG",
       FileKind::kOther,
       "/c/X.PRG"},
      {"MixedCaseSpellingsInByteOrder",
       {{"/c/Calc.Prg", kFile}, {"/c/CAlc.prg", kFile}},
       {"CALC.PRG"},
       "/c/CAlc.prg",
       FileKind::kRegular,
       "/c/CAlc.prg"},
      {"FirstMixedCaseSpellingADirectory",
       {{"/c/Calc.Prg", kFile}, {"/c/CAlc.prg", kDir}},
       {"CALC.PRG"},
       "/c/Calc.Prg",
       FileKind::kRegular,
       "/c/CAlc.prg"},
      {"AFileOnTheWayHidesNoDirectory",
       {{"/c/SRC", kFile}, {"/c/src/A.PRG", kFile}},
       {"SRC", "A.PRG"},
       "/c/src/A.PRG",
       FileKind::kRegular,
       "/c/src/A.PRG"},
      {"ExactRegularFileWins",
       {{"/c/calc.prg", kFile}, {"/c/CALC.PRG", kFile}},
       {"CALC.PRG"},
       "/c/CALC.PRG",
       FileKind::kRegular,
       "/c/CALC.PRG"},
  };
  for (const Row& row : rows) {
    InMemoryFileSystem disk;
    for (const Entry& entry : row.disk) {
      if (entry.kind == kFile) disk.AddFile(entry.path, "");
      if (entry.kind == kDir) disk.AddDirectory(entry.path);
      if (entry.kind == kFifo) disk.AddOther(entry.path);
    }
    EXPECT_EQ(NameLookup(disk).HostPath(row.components).host_path, row.host_path) << row.name;
    NameLookup::Opened opened;
    NameLookup(disk).OpenRegular(row.components, opened);
    EXPECT_EQ(opened.host_path, row.found) << row.name;
    EXPECT_EQ(opened.status.kind, row.kind) << row.name;
    EXPECT_EQ(opened.handle >= 0, row.kind == FileKind::kRegular) << row.name;
    if (opened.handle >= 0) disk.Close(opened.handle);
    EXPECT_EQ(disk.OpenHandleCount(), 0) << row.name;
  }
}

TEST(NameLookup, WhatIsNotADirectoryIsLookedForAgain) {
  InMemoryFileSystem disk;
  disk.AddFile("/c/x.prg", "");
  NameLookup names(disk);

  EXPECT_EQ(Open(names, disk, {"NEW", "A.PRG"}).error, FsError::kPathNotFound);
  NameLookup::Opened through_a_file = Open(names, disk, {"X.PRG", "A.PRG"});
  EXPECT_EQ(through_a_file.host_path, "/c/x.prg/A.PRG");
  EXPECT_EQ(through_a_file.error, FsError::kPathNotFound);
  // Made since /c was read: found by its one-case spelling all the same.
  disk.AddFile("/c/new/a.prg", "");
  NameLookup::Opened later = Open(names, disk, {"NEW", "A.PRG"});
  EXPECT_EQ(later.host_path, "/c/new/a.prg");
  EXPECT_EQ(later.status.kind, FileKind::kRegular);
}

TEST(NameLookup, AFailedStatusComesBackWithThePath) {
  InMemoryFileSystem disk;
  disk.AddFile("/c/SRC/A.PRG", "");
  NameLookup names(disk);
  EXPECT_EQ(names.HostPath({"SRC", "A.PRG"}).status.kind, FileKind::kRegular);
  disk.FailNth(Operation::kStatus, 1, FsError::kNoMedium, true);
  NameLookup::Found failed = names.HostPath({"SRC", "A.PRG"});
  EXPECT_EQ(failed.host_path, "/c/SRC/A.PRG");
  EXPECT_EQ(failed.status.error, FsError::kNoMedium);
  disk.ClearFaults();
  disk.FailNth(Operation::kOpenRead, 1, FsError::kNoMedium);
  EXPECT_EQ(Open(names, disk, {"SRC", "A.PRG"}).error, FsError::kNoMedium);
}

// A directory that may not be listed still opens a spelling tried without its listing; a name
// that needs the listing, or anything beneath a directory that may not be searched, comes back
// refused, never as a name that is not there.
TEST(NameLookup, ADirectoryThatMayNotBeReadRefusesWhatOnlyItsListingWouldShow) {
  struct Row {
    const char* name;
    bool listing;
    bool search;
    std::vector<std::string> components;
    std::string found;  // empty: refused
  };
  const Row rows[] = {
      {"ExactSpellingWithoutListing", false, true, {"SRC", "A.PRG"}, "/c/src/A.PRG"},
      {"LowerCaseWithoutListing", false, true, {"SRC", "B.PRG"}, "/c/src/b.prg"},
      {"MixedCaseNeedsTheListing", false, true, {"SRC", "C.PRG"}, ""},
      {"AMissingNameNeedsTheListing", false, true, {"SRC", "NONE.PRG"}, ""},
      {"AMixedCaseDirectoryOnTheWayNeedsTheListing", false, true, {"SRC", "SUB", "D.PRG"}, ""},
      {"NothingBeneathADirectoryThatMayNotBeSearched", true, false, {"SRC", "A.PRG"}, ""},
      {"NothingOnTheWayBeneathIt", true, false, {"SRC", "SUB", "D.PRG"}, ""},
  };
  for (const Row& row : rows) {
    InMemoryFileSystem disk;
    disk.AddFile("/c/src/A.PRG", "");
    disk.AddFile("/c/src/b.prg", "");
    disk.AddFile("/c/src/c.Prg", "");
    disk.AddFile("/c/src/Sub/D.PRG", "");
    disk.SetDirectoryAccess("/c/src", row.listing, row.search);
    NameLookup::Opened opened;
    NameLookup(disk).OpenRegular(row.components, opened);
    NameLookup::Found found = NameLookup(disk).HostPath(row.components);
    if (row.found.empty()) {
      EXPECT_LT(opened.handle, 0) << row.name;
      EXPECT_EQ(opened.status.error, FsError::kAccessDenied) << row.name;
      EXPECT_EQ(found.status.error, FsError::kAccessDenied) << row.name;
    } else {
      EXPECT_EQ(opened.host_path, row.found) << row.name;
      EXPECT_GE(opened.handle, 0) << row.name;
      EXPECT_EQ(found.host_path, row.found) << row.name;
    }
    if (opened.handle >= 0) disk.Close(opened.handle);
  }
}

// The table read at the first lookup in a directory tells which spelling to open: no failing
// open while the directory stays as it was; what changed since is still found.
TEST(NameLookup, TheDirectorysTableTellsWhichSpellingToOpen) {
  InMemoryFileSystem disk;
  disk.AddFile("/c/src/calc.prg", "");
  disk.AddFile("/c/src/both.prg", "lower");
  disk.AddFile("/c/src/BOTH.PRG", "upper");
  disk.AddFile("/c/src/UP.PRG", "");
  disk.AddFile("/c/src/Zeta.Prg", "");
  disk.AddDirectory("/c/src/dir.prg");
  disk.AddFile("/c/src/Dir.Prg", "");
  NameLookup names(disk);
  auto open = [&](const char* name) {
    disk.ClearAccessLog();
    return Open(names, disk, {"SRC", name});
  };
  using Calls = std::vector<std::string>;

  EXPECT_EQ(open("CALC.PRG").host_path, "/c/src/calc.prg");
  EXPECT_EQ(OpenCalls(disk), Calls{"/c/src/calc.prg"});
  EXPECT_EQ(open("BOTH.PRG").host_path, "/c/src/BOTH.PRG") << "the exact spelling wins";
  EXPECT_EQ(OpenCalls(disk), Calls{"/c/src/BOTH.PRG"});
  EXPECT_EQ(open("UP.PRG").host_path, "/c/src/UP.PRG");
  EXPECT_EQ(open("ZETA.PRG").host_path, "/c/src/Zeta.Prg");
  EXPECT_EQ(OpenCalls(disk), Calls{"/c/src/Zeta.Prg"});
  // A lower-case directory still hides nothing.
  EXPECT_EQ(open("DIR.PRG").host_path, "/c/src/Dir.Prg");
  EXPECT_EQ(OpenCalls(disk), (Calls{"/c/src/dir.prg", "/c/src/Dir.Prg"}));

  // Gone since the reading: the other spellings are tried; made since in one case: found.
  disk.Remove("/c/src/calc.prg");
  disk.AddFile("/c/src/CALC.PRG", "");
  EXPECT_EQ(open("CALC.PRG").host_path, "/c/src/CALC.PRG");
  EXPECT_EQ(OpenCalls(disk), (Calls{"/c/src/calc.prg", "/c/src/CALC.PRG"}));
  disk.AddFile("/c/src/new.prg", "");
  EXPECT_EQ(open("NEW.PRG").host_path, "/c/src/new.prg");
  // A spelling the reading showed comes before one made since.
  disk.AddFile("/c/src/ZETA.PRG", "");
  EXPECT_EQ(open("ZETA.PRG").host_path, "/c/src/Zeta.Prg");
  EXPECT_EQ(disk.Calls(Operation::kList), 2) << "/c and /c/src, read once for the run";
}

}  // namespace
}  // namespace linevet::names
