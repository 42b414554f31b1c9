#include "names/name_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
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

NameLookup::Found Any(NameLookup& names, const std::vector<std::string>& components) {
  NameLookup::Found found;
  names.FindAny(components, found);
  return found;
}

TEST(NameLookup, EachDirectoryIsReadOnceAndFoundOnceForTheRun) {
  InMemoryFileSystem disk;
  disk.AddFile("/c/src/Sub/a.prg", "A\r\n");
  disk.AddFile("/c/src/Sub/B.PRG", "");
  NameLookup names(disk);

  NameLookup::Opened a = Open(names, disk, {"SRC", "SUB", "A.PRG"});
  EXPECT_EQ(a.path, "src/Sub/a.prg");
  EXPECT_EQ(a.status.kind, FileKind::kRegular);
  EXPECT_EQ(a.status.inode, disk.Status("/c/src/Sub/a.prg").inode);

  disk.ClearAccessLog();
  EXPECT_EQ(Open(names, disk, {"SRC", "SUB", "A.PRG"}).path, "src/Sub/a.prg");
  EXPECT_EQ(Open(names, disk, {"SRC", "SUB", "B.PRG"}).path, "src/Sub/B.PRG");
  EXPECT_EQ(OpenCalls(disk), (std::vector<std::string>{"/c/src/Sub/a.prg", "/c/src/Sub/B.PRG"}))
      << "the spelling the directory holds, and nothing else";
  EXPECT_EQ(StatusCalls(disk), std::vector<std::string>{});

  disk.ClearAccessLog();
  NameLookup::Opened missing = Open(names, disk, {"SRC", "SUB", "NONE.PRG"});
  EXPECT_EQ(missing.path, "src/Sub/NONE.PRG");
  EXPECT_EQ(missing.error, FsError::kNotFound);
  EXPECT_EQ(missing.status.kind, FileKind::kMissing);
  // Asked in both cases all the same: it may have been made since the directory was read.
  EXPECT_EQ(StatusCalls(disk),
            (std::vector<std::string>{"/c/src/Sub/NONE.PRG", "/c/src/Sub/none.prg"}));
  EXPECT_EQ(OpenCalls(disk), std::vector<std::string>{});
  EXPECT_EQ(Any(names, {"SRC", "SUB", "B.PRG"}).path, "src/Sub/B.PRG");
  EXPECT_EQ(disk.Calls(Operation::kList), 3) << "/c, /c/src and /c/src/Sub, each read once";
  EXPECT_EQ(disk.Calls(Operation::kOpenDirectory), 2) << "src and Sub, each opened once";
}

// Spellings are tried exact, lower case, then mixed case in byte order, until one is what the
// lookup needs: a regular file to open, a directory on the way, anything for FindAny. Nothing
// that is no regular file is ever opened, whether the listing says what each entry is or not.
TEST(NameLookup, SpellingsAreTriedUntilOneIsWhatIsWanted) {
  enum Kind { kFile, kDir, kFifo, kLink };
  struct Entry {
    const char* path;
    Kind kind;
    const char* target = "";  // of a link
  };
  struct Row {
    const char* name;
    std::vector<Entry> disk;  // made in this order, which is the order the directory lists
    std::vector<std::string> components;
    std::string found;  // OpenRegular's path
    FsError error;      // and its error
    std::string any;    // FindAny's path
  };
  const Row rows[] = {
      {"DirectoryHidesNoLowerCaseFile",
       {{"/c/SRC/CALC.PRG", kDir}, {"/c/SRC/calc.prg", kFile}},
       {"SRC", "CALC.PRG"},
       "SRC/calc.prg",
       FsError::kNone,
       "SRC/CALC.PRG"},
      {"FifoHidesNoMixedCaseFile",
       {{"/c/P.PRG", kFifo}, {"/c/P.pRg", kFile}},
       {"P.PRG"},
       "P.pRg",
       FsError::kNone,
       "P.PRG"},
      {"DirectoryInLowerCaseHidesNoMixedCaseFile",
       {{"/c/calc.prg", kDir}, {"/c/Calc.Prg", kFile}},
       {"CALC.PRG"},
       "Calc.Prg",
       FsError::kNone,
       "calc.prg"},
      {"NothingRegularGivesTheFirstThatIsThere",
       {{"/c/X.PRG", kFifo}, {"/c/x.prg", kDir}},
       {"X.PRG"},
       "X.PRG",
       FsError::kNotRegular,
       "X.PRG"},
      {"MixedCaseSpellingsInByteOrder",
       {{"/c/Calc.Prg", kFile}, {"/c/CAlc.prg", kFile}},
       {"CALC.PRG"},
       "CAlc.prg",
       FsError::kNone,
       "CAlc.prg"},
      {"FirstMixedCaseSpellingADirectory",
       {{"/c/Calc.Prg", kFile}, {"/c/CAlc.prg", kDir}},
       {"CALC.PRG"},
       "Calc.Prg",
       FsError::kNone,
       "CAlc.prg"},
      {"AFileOnTheWayHidesNoDirectory",
       {{"/c/SRC", kFile}, {"/c/src/A.PRG", kFile}},
       {"SRC", "A.PRG"},
       "src/A.PRG",
       FsError::kNone,
       "src/A.PRG"},
      {"ExactRegularFileWins",
       {{"/c/calc.prg", kFile}, {"/c/CALC.PRG", kFile}},
       {"CALC.PRG"},
       "CALC.PRG",
       FsError::kNone,
       "CALC.PRG"},
      {"ALoopHidesNoFile",
       {{"/c/src/calc.prg", kLink, "calc.prg"}, {"/c/src/Calc.Prg", kFile}},
       {"SRC", "CALC.PRG"},
       "src/Calc.Prg",
       FsError::kNone,
       "src/calc.prg"},
      {"ADanglingLinkIsNotThere",
       {{"/c/CALC.PRG", kLink, "/c/gone"}, {"/c/calc.prg", kFile}},
       {"CALC.PRG"},
       "calc.prg",
       FsError::kNone,
       "calc.prg"},
      {"ALinkToADirectoryHidesNoFile",
       {{"/c/sub", kDir}, {"/c/CALC.PRG", kLink, "sub"}, {"/c/Calc.Prg", kFile}},
       {"CALC.PRG"},
       "Calc.Prg",
       FsError::kNone,
       "CALC.PRG"},
      {"ALinkToAFileIsOne",
       {{"/c/real.txt", kFile}, {"/c/CALC.PRG", kLink, "real.txt"}},
       {"CALC.PRG"},
       "CALC.PRG",
       FsError::kNone,
       "CALC.PRG"},
      {"ALoopAloneIsNoFile",
       {{"/c/CALC.PRG", kLink, "CALC.PRG"}},
       {"CALC.PRG"},
       "CALC.PRG",
       FsError::kNotRegular,
       "CALC.PRG"},
      {"ALoopingDirectoryHidesNoDirectory",
       {{"/c/SRC", kLink, "SRC"}, {"/c/src/A.PRG", kFile}},
       {"SRC", "A.PRG"},
       "src/A.PRG",
       FsError::kNone,
       "src/A.PRG"},
      {"ALinkToADirectoryOnTheWayIsOne",
       {{"/c/real/A.PRG", kFile}, {"/c/SRC", kLink, "/c/real"}},
       {"SRC", "A.PRG"},
       "SRC/A.PRG",
       FsError::kNone,
       "SRC/A.PRG"},
  };
  // Under Linux names an upper-case name is looked up as under DOS names.
  for (auto [types_unknown, linux_names] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (types_unknown ? ", listing without types" : "") +
                   (linux_names ? ", Linux names" : ""));
      InMemoryFileSystem disk;
      disk.SetListingTypesUnknown(types_unknown);
      for (const Entry& entry : row.disk) {
        if (entry.kind == kFile) disk.AddFile(entry.path, "");
        if (entry.kind == kDir) disk.AddDirectory(entry.path);
        if (entry.kind == kFifo) disk.AddOther(entry.path);
        if (entry.kind == kLink) disk.AddLink(entry.path, entry.target);
      }
      NameLookup::Opened opened;
      {
        NameLookup names(disk, linux_names);
        EXPECT_EQ(Any(names, row.components).path, row.any);
        NameLookup fresh(disk, linux_names);
        fresh.OpenRegular(row.components, opened);
      }
      EXPECT_EQ(opened.path, row.found);
      EXPECT_EQ(opened.error, row.error);
      EXPECT_EQ(opened.handle >= 0, row.error == FsError::kNone);
      if (opened.handle >= 0) disk.Close(opened.handle);
      EXPECT_EQ(disk.OpenHandleCount(), 0);
      EXPECT_EQ(disk.OpenDirectoryCount(), 0) << "the lookup's directories go with it";
      for (const std::string& path : OpenCalls(disk)) {
        EXPECT_EQ(disk.Status(path).kind, FileKind::kRegular) << path << " opened";
      }
    }
  }
}

// Under Linux names: names of any length and dots, the spelling given first, then any other in
// the order of DOS names; ".." is the parent and "/" the file system's root, as Linux has them.
TEST(NameLookup, LinuxNamesAsGivenInAnyCase) {
  struct Row {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> components;
    std::string found;  // OpenRegular's path; "" when not found
  };
  const Row rows[] = {
      {"LongNameInAnyCase",
       {"/c/src/PrintReport.prg"},
       {"SRC", "PRINTREPORT.PRG"},
       "src/PrintReport.prg"},
      {"ManyDots", {"/c/my.lib.v2/a.b.c.prg"}, {"My.Lib.V2", "A.B.C.PRG"}, "my.lib.v2/a.b.c.prg"},
      {"TheGivenSpellingWins",
       {"/c/CALC.PRG", "/c/Calc.prg", "/c/calc.prg"},
       {"Calc.prg"},
       "Calc.prg"},
      {"GivenInLowerCase", {"/c/CALC.PRG", "/c/calc.prg"}, {"calc.prg"}, "calc.prg"},
      {"GivenSpellingNotThereThenUpperCase",
       {"/c/Calc.Prg", "/c/CALC.PRG"},
       {"cAlc.prg"},
       "CALC.PRG"},
      {"OtherMixedSpellingsInByteOrder", {"/c/Calc.Prg", "/c/CAlc.prg"}, {"calC.PRG"}, "CAlc.prg"},
      {"Parent", {"/x/Demo.prg"}, {"..", "X", "DEMO.PRG"}, "../x/Demo.prg"},
      {"ParentAfterADirectory",
       {"/c/src/a.prg", "/c/B.PRG"},
       {"src", "..", "b.prg"},
       "src/../B.PRG"},
      {"Absolute", {"/x/y/Demo.prg"}, {"/", "x", "Y", "demo.PRG"}, "/x/y/Demo.prg"},
      {"AbsoluteIntoC", {"/c/src/calc.prg"}, {"/", "C", "src", "CALC.PRG"}, "/c/src/calc.prg"},
      {"ParentIsNoFile", {"/c/a.prg"}, {".."}, ""},
      {"NoSuchLongName", {"/c/PrintReport.prg"}, {"PRINTREPORTS.PRG"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InMemoryFileSystem disk;
    for (const std::string& file : row.files) disk.AddFile(file, "");
    NameLookup names(disk, true);
    const NameLookup::Opened opened = Open(names, disk, row.components);
    EXPECT_EQ(opened.error == FsError::kNone ? opened.path : "", row.found);
  }
  // Without Linux names, a name that is not 8.3 is not in its directory's table.
  InMemoryFileSystem disk;
  disk.AddFile("/c/src/PrintReport.prg", "");
  NameLookup names(disk);
  EXPECT_EQ(Open(names, disk, {"SRC", "PRINTREPORT.PRG"}).error, FsError::kNotFound);
}

TEST(NameLookup, WhatIsNotADirectoryIsLookedForAgain) {
  InMemoryFileSystem disk;
  disk.AddFile("/c/x.prg", "");
  NameLookup names(disk);

  EXPECT_EQ(Open(names, disk, {"NEW", "A.PRG"}).error, FsError::kPathNotFound);
  NameLookup::Opened through_a_file = Open(names, disk, {"X.PRG", "A.PRG"});
  EXPECT_EQ(through_a_file.path, "X.PRG/A.PRG");
  EXPECT_EQ(through_a_file.error, FsError::kPathNotFound);
  // Made since /c was read: found by its one-case spelling all the same.
  disk.AddFile("/c/new/a.prg", "");
  NameLookup::Opened later = Open(names, disk, {"NEW", "A.PRG"});
  EXPECT_EQ(later.path, "new/a.prg");
  EXPECT_EQ(later.status.kind, FileKind::kRegular);
}

TEST(NameLookup, AFailedStatusComesBackWithThePath) {
  InMemoryFileSystem disk;
  disk.SetListingTypesUnknown(true);
  disk.AddFile("/c/SRC/A.PRG", "");
  NameLookup names(disk);
  EXPECT_EQ(Any(names, {"SRC", "A.PRG"}).error, FsError::kNone);
  disk.FailNth(Operation::kStatus, 1, FsError::kNoMedium, true);
  NameLookup::Found failed = Any(names, {"SRC", "A.PRG"});
  EXPECT_EQ(failed.path, "SRC/A.PRG");
  EXPECT_EQ(failed.error, FsError::kNoMedium);
  EXPECT_EQ(Open(names, disk, {"SRC", "A.PRG"}).error, FsError::kNoMedium);
  disk.ClearFaults();
  disk.FailNth(Operation::kOpenRead, 1, FsError::kNoMedium);
  NameLookup::Opened refused = Open(names, disk, {"SRC", "A.PRG"});
  EXPECT_EQ(refused.error, FsError::kNoMedium);
  EXPECT_EQ(refused.status.kind, FileKind::kRegular) << "what refused the open";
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
      {"ExactSpellingWithoutListing", false, true, {"SRC", "A.PRG"}, "src/A.PRG"},
      {"LowerCaseWithoutListing", false, true, {"SRC", "B.PRG"}, "src/b.prg"},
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
    NameLookup names(disk);
    NameLookup::Found found = Any(names, row.components);
    if (row.found.empty()) {
      EXPECT_LT(opened.handle, 0) << row.name;
      EXPECT_EQ(opened.error, FsError::kAccessDenied) << row.name;
      EXPECT_EQ(found.error, FsError::kAccessDenied) << row.name;
    } else {
      EXPECT_EQ(opened.path, row.found) << row.name;
      EXPECT_GE(opened.handle, 0) << row.name;
      EXPECT_EQ(found.path, row.found) << row.name;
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

  EXPECT_EQ(open("CALC.PRG").path, "src/calc.prg");
  EXPECT_EQ(OpenCalls(disk), Calls{"/c/src/calc.prg"});
  EXPECT_EQ(open("BOTH.PRG").path, "src/BOTH.PRG") << "the exact spelling wins";
  EXPECT_EQ(OpenCalls(disk), Calls{"/c/src/BOTH.PRG"});
  EXPECT_EQ(open("UP.PRG").path, "src/UP.PRG");
  EXPECT_EQ(open("ZETA.PRG").path, "src/Zeta.Prg");
  EXPECT_EQ(OpenCalls(disk), Calls{"/c/src/Zeta.Prg"});
  // A lower-case directory still hides nothing, and is not opened.
  EXPECT_EQ(open("DIR.PRG").path, "src/Dir.Prg");
  EXPECT_EQ(OpenCalls(disk), Calls{"/c/src/Dir.Prg"});

  // Gone since the reading: the other spellings are tried; made since in one case: found.
  disk.Remove("/c/src/calc.prg");
  disk.AddFile("/c/src/CALC.PRG", "");
  EXPECT_EQ(open("CALC.PRG").path, "src/CALC.PRG");
  EXPECT_EQ(OpenCalls(disk), (Calls{"/c/src/calc.prg", "/c/src/CALC.PRG"}));
  disk.AddFile("/c/src/new.prg", "");
  EXPECT_EQ(open("NEW.PRG").path, "src/new.prg");
  // A spelling the reading showed comes before one made since.
  disk.AddFile("/c/src/ZETA.PRG", "");
  EXPECT_EQ(open("ZETA.PRG").path, "src/Zeta.Prg");
  EXPECT_EQ(disk.Calls(Operation::kList), 2) << "/c and /c/src, read once for the run";
}

// A directory of many names: each found under the spelling stored with one open and no status,
// whichever case it is in and wherever its hash falls among the others'; a name not there asks
// for its status in both cases and nothing else.
TEST(NameLookup, EveryNameOfALargeDirectoryIsFoundAtItsPlace) {
  InMemoryFileSystem disk;
  const int files = 5000;
  auto stored = [](int i) {
    std::string name = "F" + std::to_string(i) + ".PRG";
    if (i % 3 != 0) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (i % 3 == 2) name.back() = 'G';  // f5.prG
    return name;
  };
  for (int i = 0; i < files; ++i) disk.AddFile("/c/src/" + stored(i), "");
  disk.AddFile("/c/src/F2.prg", "");  // a second mixed spelling of F2.PRG, first in byte order
  NameLookup names(disk);
  for (int i = 0; i < files; ++i) {
    const std::string name = "F" + std::to_string(i) + ".PRG";
    disk.ClearAccessLog();
    const std::string expected = i == 2 ? "F2.prg" : stored(i);
    ASSERT_EQ(Open(names, disk, {"SRC", name}).path, "src/" + expected);
    ASSERT_EQ(OpenCalls(disk), std::vector<std::string>{"/c/src/" + expected});
    ASSERT_EQ(StatusCalls(disk), std::vector<std::string>{});
  }
  for (int i = files; i < files + 500; ++i) {
    disk.ClearAccessLog();
    ASSERT_EQ(Open(names, disk, {"SRC", "F" + std::to_string(i) + ".PRG"}).error,
              FsError::kNotFound);
    ASSERT_EQ(StatusCalls(disk).size(), 2u) << i;
    ASSERT_EQ(OpenCalls(disk), std::vector<std::string>{});
  }
}

// The table keeps a 28-bit hash of each name with its type: two names of one hash, a FIFO and a
// file, must not lend the file's type to the FIFO.
TEST(NameLookup, NamesOfOneHashLeaveTheirTypeToTheirStatus) {
  auto key = [](const std::string& name) { return NameHash(name) & ~15u; };
  std::unordered_map<std::uint32_t, std::string> seen;
  std::string fifo;
  std::string file;
  for (int i = 0; i < 1000000 && fifo.empty(); ++i) {
    std::string name = "N" + std::to_string(i) + ".PRG";
    auto [it, fresh] = seen.emplace(key(name), name);
    if (!fresh) {
      fifo = it->second;
      file = name;
    }
  }
  ASSERT_FALSE(fifo.empty()) << "no two names of one hash";
  for (bool fifo_first : {true, false}) {
    InMemoryFileSystem disk;
    if (fifo_first) disk.AddOther("/c/" + fifo);
    disk.AddFile("/c/" + file, "");
    if (!fifo_first) disk.AddOther("/c/" + fifo);
    NameLookup names(disk);
    EXPECT_EQ(Open(names, disk, {fifo}).error, FsError::kNotRegular) << fifo;
    EXPECT_EQ(Open(names, disk, {file}).error, FsError::kNone) << file;
    EXPECT_EQ(OpenCalls(disk), std::vector<std::string>{"/c/" + file});
  }
}

}  // namespace
}  // namespace linevet::names
