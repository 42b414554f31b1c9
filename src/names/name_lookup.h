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

class NameLookup {
 public:
  explicit NameLookup(platform::FileSystem& files);

  // The host path of C:\ followed by the components (upper case, e.g. {"SRC", "INVOICE.PRG"}).
  // Each component that exists is found without regard to letter case, in the order exact
  // spelling, lower case, mixed case (several mixed-case spellings: the first in byte order);
  // names on disk that are not valid 8.3 names never match. A component on the way is taken
  // under the first spelling that is a directory. A component that is not found is kept as
  // given, so the path names where the file would be. The last one is what exists first.
  // A status that could not be read ends the search: its error is in the result's status, for
  // the caller to report (the status is otherwise read only where the search needed it).
  struct Found {
    std::string host_path;
    // Of host_path, as FileSystem::Status gives it, read while the name was looked up.
    platform::FileStatus status;
  };
  Found HostPath(const std::vector<std::string>& components);

  // HostPath of a directory: the last component, too, is taken under the first spelling that is
  // a directory.
  Found DirectoryPath(const std::vector<std::string>& components);

  // HostPath together with the status of what it names, without asking the file system again;
  // here the last component is taken under the first spelling that is a regular file, so a
  // directory, FIFO or device never hides one. When none is, the first that exists.
  Found Find(const std::vector<std::string>& components);

  struct Opened {
    std::string host_path;
    platform::FsError error = platform::FsError::kNone;  // kNotFound when no spelling exists
    platform::FileHandle handle = -1;  // a regular file open for reading, not locked
    platform::FileStatus status;       // of what was found: from the handle when it opened
  };
  // Find with the open as the test of existence: the first spelling that opens as a regular
  // file, which the caller then owns; otherwise what Find would have found, with the refusal.
  Opened OpenRegular(const std::vector<std::string>& components);

 private:
  // Upper-case spelling -> stored names in byte order, of the mixed-case short names of one
  // directory.
  using MixedCaseNames = std::unordered_map<std::string, std::vector<std::string>>;
  // What one reading of a directory tells of its short names.
  struct DirectoryTable {
    MixedCaseNames mixed;
    // Sorted hashes of the upper-case form of the names in upper case and of those in lower
    // case: which one-case spelling to try first. A hash met by chance costs a probe, never a
    // wrong name, and a name in neither is probed as always.
    std::vector<std::uint32_t> upper;
    std::vector<std::uint32_t> lower;
    bool LowerCaseOnly(std::string_view upper_case_name) const;
    // 32 bits: half the memory of a full hash for a directory of many files.
    static std::uint32_t HashOf(std::string_view upper_case_name);
  };
  // What a component must be for the search of its spellings to stop.
  enum class Wanted { kAnything, kRegular, kDirectory };

  // trouble: set when the directory could not be read because of the device or a lock.
  const DirectoryTable& TableOf(const std::string& directory, platform::FsError& trouble);
  struct Entry {
    std::string name;
    platform::FileStatus status;
  };
  // The spelling of the component in the directory that is what is wanted, else the first that
  // exists, else the component as given. with_status false leaves the status unread where the
  // search does not need it.
  Entry FindEntry(const std::string& directory, const std::string& component, Wanted wanted,
                  bool with_status);
  Found Resolve(const std::vector<std::string>& components, Wanted last, bool with_status);
  // The host path of the directory that holds the last component; its status's error is the
  // first failure met on the way.
  Found DirectoryOf(const std::vector<std::string>& components);

  platform::FileSystem& files_;
  // Read once per directory for the run. A mixed-case name created after its directory was read
  // is not seen; names in one case (the program's own LINEVET.LST among them) are always probed.
  // Opens of a name whose directory's table shows it in lower case only try that spelling
  // first, so a name written in upper case since that reading loses to the lower-case one.
  std::unordered_map<std::string, DirectoryTable> tables_;
  // Components leading to a directory, joined by "\\" -> its host path. Kept for the run like
  // the tables: a directory found once is not looked for again.
  std::unordered_map<std::string, std::string> directories_;
};

}  // namespace linevet::names
