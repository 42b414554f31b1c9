// Finds the upper-case 8.3 components of a name on drive C: on the host file system.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace linevet::names {

// A path from C:\ on disk, "/"-separated ("" is C:\ itself), and a name in it: the one join of
// host names.
void AppendName(std::string& path, std::string_view name);

// Each component (upper case, e.g. {"SRC", "INVOICE.PRG"}, from C:\ down) is found in its
// directory without regard to letter case, in the order exact spelling, lower case, mixed case
// (several mixed-case spellings: the first in byte order); names on disk that are not valid 8.3
// names never match. A directory is opened once, at the first lookup in it, and held for the
// run with the table of its names, read at the same time; the table tells which spellings to try
// and what each is. A name it does not show is still tried in upper and lower case, so a file
// made in one case since is found, and one that has gone since is passed over. A spelling is
// opened only when it is known to be a regular file: from the table, or for a link or a type the
// table does not know, from its status, so a directory, FIFO, socket, device or a link that
// loops or dangles never hides a file and is never opened. A component on the way is taken under
// the first spelling that is a directory.
//
// Under Linux names the components are as given, in any case and of any length, and the tables
// hold every name: the spelling given is tried first, then the others in the order above. A
// first component kSystemRoot starts at the file system's root, and ".." is the parent of the
// directory before it, as the system takes it.
// The hash of an upper-case name that a directory's table keeps, but for its low bits.
std::uint32_t NameHash(std::string_view name);

class NameLookup {
 public:
  explicit NameLookup(platform::FileSystem& files, bool linux_names = false);
  bool LinuxNames() const { return linux_names_; }
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // Where a name is on disk, or would be. Filled in place, reusing its storage.
  struct Found {
    // kNone when found; kNotFound when no spelling is there; kPathNotFound when a directory on
    // the way is not there. Anything else is the failure that left the answer unknown, for the
    // caller to report.
    platform::FsError error = platform::FsError::kNone;
    platform::DirectoryHandle directory = -1;  // that holds it; -1 when not found on the way
    std::string name;                          // its spelling there, or the component as given
    std::string path;                          // from C:\ as on disk: "src/calc.prg"
  };
  // The first spelling that is there, whatever it is.
  void FindAny(const std::vector<std::string>& components, Found& found);
  // The directory that holds the last component (which is not looked up): directory and path.
  void FindDirectoryOf(const std::vector<std::string>& components, Found& found);

  struct Opened {
    // kNone when opened; the refusal of the open of a regular file (status.kind kRegular then);
    // kNotFound when no spelling is there, kNotRegular when only what is no regular file is,
    // kPathNotFound when a directory on the way is not there; anything else is the failure that
    // left the answer unknown.
    platform::FsError error = platform::FsError::kNone;
    platform::FileHandle handle = -1;  // a regular file open for reading, not locked: the caller's
    // From the handle; after a refused open, of the file that refused it.
    platform::FileStatus status;
    std::string path;  // from C:\ as on disk: the file opened, or where it would be
  };
  // The first spelling that is a regular file, opened, so the open tests that it is still there:
  // one gone or changed since its type was known is passed over. Filled in place.
  void OpenRegular(const std::vector<std::string>& components, Opened& opened);
  // A hint that the name (an upper-case component) is looked up next in the directory of the
  // last lookup: its place in that directory's table is fetched into the cache meanwhile, as
  // it is mostly gone from there since. Changes nothing else.
  void Anticipate(std::string_view upper_case_name) const;

 private:
  // What one reading of a directory shows of its short names, and what the listing says each is.
  // About 6 bytes a name (a mixed-case name 12 more and its bytes), so that a directory of many
  // files costs little.
  struct DirectoryTable {
    // A name stored in mixed case, under the hash of its upper-case form; its bytes in names.
    struct Spelling {
      std::uint32_t key;
      std::uint32_t at;
      std::uint16_t size;
      platform::EntryType type;
    };
    // In the order of their keys, the spellings of one key in byte order.
    std::vector<Spelling> mixed;
    std::string names;
    std::string_view NameOf(const Spelling& spelling) const {
      return {names.data() + spelling.at, spelling.size};
    }
    // Those of the key: of the name looked for, or of another of the same hash.
    std::span<const Spelling> MixedOf(std::uint32_t key) const;
    // The names stored in upper case (or with no letter) and those stored in lower case, in one
    // open-addressed table: each the hash of its upper-case form, with which case it is stored in
    // and its type in the low bits, and a mark for each name stored in mixed case, so that the
    // list above is searched only for those. One look at one place finds every spelling of a
    // name, where a table per case cost a cache miss apiece. A hash met by chance costs a failing
    // look, never a wrong name; two names of one hash and case in a table leave their type to
    // their status. 32 bits: half the memory of a full hash for a directory of many files.
    class Entries {
     public:
      enum class Case : std::uint8_t { kUpper, kLower, kMixed };
      void Add(std::string_view upper_case_name, Case stored, platform::EntryType type);
      // Places them in the table, three quarters full.
      void Settle();
      // Whether names of the key are there, in upper and in lower case, and as what.
      struct Shown {
        bool upper = false;
        bool lower = false;
        bool mixed = false;  // mixed-case spellings of it may be there
        platform::EntryType upper_type = platform::EntryType::kUnknown;
        platform::EntryType lower_type = platform::EntryType::kUnknown;
      };
      Shown Show(std::uint32_t key) const;
      void Prefetch(std::uint32_t key) const;

     private:
      // Where the search for a key starts: its place in proportion among homes_ places.
      std::size_t HomeOf(std::uint32_t key) const { return (std::uint64_t{key} * homes_) >> 32; }
      // Grown by realloc, which moves a large block by remapping its pages: the listing never
      // holds two copies of itself, so the table is settled in the memory the names were listed in.
      void Reserve(std::size_t count);
      struct Free {
        void operator()(std::uint32_t* slots) const;
      };
      std::unique_ptr<std::uint32_t[], Free> slots_;  // 0: empty
      std::size_t size_ = 0;                          // entries listed, then places settled
      std::size_t capacity_ = 0;
      std::uint64_t homes_ = 0;
    };
    Entries entries;
    static std::uint32_t KeyOf(std::string_view upper_case_name);
  };
  // A directory of drive C: held for the run.
  struct Directory {
    platform::DirectoryHandle handle = -1;
    std::string path;  // from C:\ as on disk
    bool listed = false;
    DirectoryTable table;
  };

  // Null when the directory could not be read; trouble is then set where that failure, not a
  // directory gone since, is the answer for a name only its table could show.
  const DirectoryTable* TableOf(Directory& directory, platform::FsError& trouble);
  // Hands the spellings of the component in the directory to take(spelling, type), which
  // returns true to end the search: those the table shows, in the lookup's order, then the
  // one-case spellings it does not show (of unknown type). kNone, or why a name only the table
  // could show is not known.
  template <typename Take>
  platform::FsError SearchSpellings(Directory& directory, const std::string& component,
                                    Take&& take);
  // The same for a component as given under Linux names.
  template <typename Take>
  platform::FsError SearchGivenSpellings(Directory& directory, const std::string& component,
                                         Take&& take);
  // What a spelling is: from the table where it says, else from its status (kMissing when not
  // there).
  platform::FileStatus StatusOf(const Directory& directory, const std::string& name,
                                platform::EntryType type);
  // The directory that holds the last component into directory_: kNone, kPathNotFound when a
  // component on the way is not a directory, or the failure met; where_ then names where it
  // would be.
  platform::FsError DirectoryOf(const std::vector<std::string>& components);
  // The first spelling of the component in the parent that is a directory, opened and held.
  platform::FsError OpenDirectory(Directory& parent, const std::string& component,
                                  Directory*& opened);
  // Opens a spelling known to be a regular file into opened: true when that settles the search
  // (opened or refused), false when it has gone or changed since.
  bool TryOpen(const Directory& directory, const std::string& name, Opened& opened);
  // A lookup that met trouble on the way: error and where the name would be.
  void SetMissedOnTheWay(platform::FsError error, const std::string& component, Found& found);

  platform::FileSystem& files_;
  bool linux_names_;
  Directory root_;
  // Components leading to a directory, joined by "\\" -> the directory. Held for the run: a
  // directory found once is not looked for again.
  std::unordered_map<std::string, Directory> directories_;
  // The components of the directory found last: the next name is most often in the same one.
  std::vector<std::string> last_components_;
  Directory* last_directory_ = nullptr;
  // Work areas kept from lookup to lookup, so that their storage is reused.
  Directory* directory_ = nullptr;
  std::string where_;
  std::string key_;
  std::string lower_;
  std::string upper_;
  std::string first_;
  std::string spelling_;
  std::string listed_upper_;  // of a name listed
};

}  // namespace linevet::names
