// Finds the upper-case 8.3 components of a name on drive C: on the host file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace linevet::names {

// The host path of name inside the host directory.
std::string HostChild(const std::string& directory, std::string_view name);

// Each component (upper case, e.g. {"SRC", "INVOICE.PRG"}, from C:\ down) is found in its
// directory without regard to letter case, in the order exact spelling, lower case, mixed case
// (several mixed-case spellings: the first in byte order); names on disk that are not valid 8.3
// names never match. A directory is read once, at the first lookup in it, and its table tells
// which spellings to try; a name it does not show is still tried in upper and lower case, so a
// file made in one case since is found, and one that has gone since is passed over. A component
// on the way is taken under the first spelling that is a directory.
class NameLookup {
 public:
  explicit NameLookup(platform::FileSystem& files);

  // A component that is not found is kept as given, so the path names where the file would be.
  // A status that could not be read ends the search: its error is in the result's status, for
  // the caller to report (the status is otherwise read only where the search needed it).
  struct Found {
    std::string host_path;
    platform::FileStatus status;
  };
  // The last component is what exists first.
  Found HostPath(const std::vector<std::string>& components);
  // The last component, too, is taken under the first spelling that is a directory.
  Found DirectoryPath(const std::vector<std::string>& components);

  struct Opened {
    std::string host_path;
    // kNotFound when no spelling exists, kPathNotFound when a directory on the way is not one.
    platform::FsError error = platform::FsError::kNone;
    platform::FileHandle handle = -1;  // a regular file open for reading, not locked
    platform::FileStatus status;       // of what was found: from the handle when it opened
  };
  // The open is the test of existence: the first spelling that opens as a regular file, which
  // the caller then owns, so a directory, FIFO or device never hides one; otherwise the first
  // spelling that exists, with the refusal. Fills opened in place, reusing its storage.
  void OpenRegular(const std::vector<std::string>& components, Opened& opened);

 private:
  // Upper-case spelling -> stored names in byte order, of the mixed-case short names of one
  // directory.
  using MixedCaseNames = std::unordered_map<std::string, std::vector<std::string>>;
  // What one reading of a directory shows of its short names.
  struct DirectoryTable {
    MixedCaseNames mixed;
    // Sorted hashes of the upper-case form of the names stored in upper case (or with no letter)
    // and of those stored in lower case. A hash met by chance costs a failing try, never a wrong
    // name.
    std::vector<std::uint32_t> upper;
    std::vector<std::uint32_t> lower;
    bool ShowsUpper(std::string_view upper_case_name) const;
    bool ShowsLower(std::string_view upper_case_name) const;
    // 32 bits: half the memory of a full hash for a directory of many files.
    static std::uint32_t HashOf(std::string_view upper_case_name);
  };

  // Null when the directory could not be read; trouble is then set where that failure, not a
  // missing directory, is the answer for a name only its table could show.
  const DirectoryTable* TableOf(const std::string& directory, platform::FsError& trouble);
  // Hands the spellings of the component in the directory to take(spelling), which returns true
  // to end the search: those the table shows, in the lookup's order, then the one-case spellings
  // it does not show. kNone, or why a name only the table could show is not known.
  template <typename Take>
  platform::FsError SearchSpellings(const std::string& directory, const std::string& component,
                                    Take&& take);
  // The spelling of the component that is a directory (or, with anything, that exists), else the
  // first that exists, else the component as given; its host path into host_path.
  platform::FileStatus FindEntry(const std::string& directory, const std::string& component,
                                 bool anything, std::string& host_path);
  // The host directory that holds the last component into directory_: kNone, kPathNotFound when
  // a component on the way is not a directory (directory_ then names where it would be), or the
  // failure met.
  platform::FsError DirectoryOf(const std::vector<std::string>& components);
  Found Resolve(const std::vector<std::string>& components, bool anything);
  // path_ := the host path of name in the directory.
  void ChildPath(const std::string& directory, std::string_view name);

  platform::FileSystem& files_;
  const std::string root_;
  // Read once per directory for the run.
  std::unordered_map<std::string, DirectoryTable> tables_;
  // Components leading to a directory, joined by "\\" -> its host path. Kept for the run like
  // the tables: a directory found once is not looked for again.
  std::unordered_map<std::string, std::string> directories_;
  // The components of the directory found last and its host path: the next name is most often
  // in the same one.
  std::vector<std::string> last_components_;
  std::string last_directory_;
  // Work areas kept from lookup to lookup, so that their storage is reused.
  std::string directory_;
  std::string path_;
  std::string lower_;
  std::string first_path_;
};

}  // namespace linevet::names
