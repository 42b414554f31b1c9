#include "names/name_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "common/text.h"
#include "names/canonical_name.h"
#include "names/short_name.h"

namespace linevet::names {
namespace {

using platform::EntryType;
using platform::FileKind;
using platform::FileStatus;
using platform::FileSystem;
using platform::FsError;

// An entry of a directory's table: the hash's upper bits, whether the name is stored in lower
// case, and its type; or a mark that mixed-case spellings of it are there.
constexpr std::uint32_t kTypeMask = 3;
constexpr std::uint32_t kLowerCase = 4;
constexpr std::uint32_t kMixedCase = 8;
constexpr int kFlagBits = 4;
constexpr std::uint32_t kFlagMask = (1u << kFlagBits) - 1;
// The type shares its word with the flags: a value above 3 would spill into kLowerCase and change
// the case an entry stands for.
static_assert(static_cast<std::uint32_t>(EntryType::kOther) <= kTypeMask);

// A spelling that is not there, or is no file, leaves the search to go on.
bool NoFile(FsError error) { return error == FsError::kNotFound || error == FsError::kNotRegular; }

// The same for a directory: kPathNotFound is something else there.
bool NoDirectory(FsError error) { return NoFile(error) || error == FsError::kPathNotFound; }

}  // namespace

void AppendName(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

NameLookup::NameLookup(FileSystem& files, bool linux_names)
    : files_(files), linux_names_(linux_names) {
  root_.handle = files.Root();
}

NameLookup::~NameLookup() {
  // Closes just the directories opened by lookups; the root's handle came from files_.Root() and
  // is not in this map.
  for (auto& [key, directory] : directories_) files_.CloseDirectory(directory.handle);
}

std::uint32_t NameHash(std::string_view name) {
  const auto word = [](const char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  const auto half = [](const char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return std::uint64_t{value};
  };
  // murmur3's last step: every bit of the input moves the high bits the tables place by.
  const auto mix = [](std::uint64_t value) {
    value = (value ^ (value >> 33)) * 0xff51afd7ed558ccdULL;
    value = (value ^ (value >> 33)) * 0xc4ceb9fe1a85ec53ULL;
    return value ^ (value >> 33);
  };
  const char* at = name.data();
  std::size_t rest = name.size();
  std::uint64_t hash = rest * 0x9e3779b97f4a7c15ULL;
  for (; rest > 16; at += 8, rest -= 8) hash = mix(hash ^ word(at));
  // The last 16 bytes or fewer as two words that may overlap: an 8.3 name costs no loop.
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (rest >= 8) {
    first = word(at);
    last = word(at + rest - 8);
  } else if (rest >= 4) {
    first = half(at);
    last = half(at + rest - 4);
  } else if (rest > 0) {
    const auto byte = [at](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(at[i])};
    };
    first = byte(0) | byte(rest / 2) << 8 | byte(rest - 1) << 16;
  }
  return static_cast<std::uint32_t>(mix((hash ^ first) * 0x9e3779b97f4a7c15ULL ^ last) >> 32);
}

std::uint32_t NameLookup::DirectoryTable::KeyOf(std::string_view upper_case_name) {
  const std::uint32_t key = NameHash(upper_case_name) & ~kFlagMask;
  // Never 0, which marks an empty place.
  return key != 0 ? key : kFlagMask + 1;
}

void NameLookup::DirectoryTable::Entries::Free::operator()(std::uint32_t* slots) const {
  std::free(slots);
}

void NameLookup::DirectoryTable::Entries::Reserve(std::size_t count) {
  if (count <= capacity_) return;
  void* grown = std::realloc(slots_.get(), count * sizeof(std::uint32_t));
  if (grown == nullptr) throw std::bad_alloc();
  (void)slots_.release();
  slots_.reset(static_cast<std::uint32_t*>(grown));
  capacity_ = count;
}

void NameLookup::DirectoryTable::Entries::Add(std::string_view upper_case_name, Case stored,
                                              EntryType type) {
  // Listed as they come; Settle places them.
  const std::uint32_t flags = stored == Case::kLower   ? kLowerCase
                              : stored == Case::kMixed ? kMixedCase
                                                       : 0;
  if (size_ == capacity_) Reserve(std::max<std::size_t>(1024, 2 * capacity_));
  slots_[size_++] = KeyOf(upper_case_name) | flags | static_cast<std::uint32_t>(type);
}

void NameLookup::DirectoryTable::Entries::Settle() {
  std::uint32_t* entries = slots_.get();
  std::sort(entries, entries + size_);
  // A second name of the same hash and case: one entry, their types left to their status.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    if (kept > 0 && (entries[kept - 1] & ~kTypeMask) == (entries[i] & ~kTypeMask)) {
      entries[kept - 1] &= ~kTypeMask;
    } else {
      entries[kept++] = entries[i];
    }
  }
  // In key order, each at its home or just after the one before: a search stops at the first
  // greater key. An entry never moves back, so they are placed in place from the top.
  homes_ = kept + kept / 3 + 1;
  std::size_t next = 0;
  for (std::size_t i = 0; i < kept; ++i) next = std::max(HomeOf(entries[i]), next) + 1;
  const std::size_t places = std::max<std::size_t>(homes_, next);
  Reserve(places);
  entries = slots_.get();
  const std::size_t from = places - kept;
  std::memmove(entries + from, entries, kept * sizeof(std::uint32_t));
  next = 0;
  for (std::size_t i = 0; i < kept; ++i) {
    const std::uint32_t entry = entries[from + i];
    const std::size_t at = std::max(HomeOf(entry), next);
    std::fill(entries + next, entries + at, 0);
    entries[at] = entry;
    next = at + 1;
  }
  std::fill(entries + next, entries + places, 0);
  size_ = places;
}

NameLookup::DirectoryTable::Entries::Shown NameLookup::DirectoryTable::Entries::Show(
    std::uint32_t key) const {
  Shown shown;
  for (std::size_t at = size_ != 0 ? HomeOf(key) : 0; at < size_; ++at) {
    const std::uint32_t entry = slots_[at];
    if (entry == 0 || (entry & ~kFlagMask) > key) break;
    if ((entry & ~kFlagMask) != key) continue;
    const auto type = static_cast<EntryType>(entry & kTypeMask);
    if ((entry & kMixedCase) != 0) {
      shown.mixed = true;
    } else if ((entry & kLowerCase) != 0) {
      shown.lower = true;
      shown.lower_type = type;
    } else {
      shown.upper = true;
      shown.upper_type = type;
    }
  }
  return shown;
}

void NameLookup::DirectoryTable::Entries::Prefetch(std::uint32_t key) const {
  if (size_ != 0) __builtin_prefetch(&slots_[HomeOf(key)]);
}

void NameLookup::Anticipate(std::string_view upper_case_name) const {
  // Without a directory found earlier, or with one not listed yet, there is no settled table to
  // fetch from.
  if (last_directory_ == nullptr || !last_directory_->listed) return;
  last_directory_->table.entries.Prefetch(DirectoryTable::KeyOf(upper_case_name));
}

std::span<const NameLookup::DirectoryTable::Spelling> NameLookup::DirectoryTable::MixedOf(
    std::uint32_t key) const {
  const auto [first, last] =
      std::equal_range(mixed.begin(), mixed.end(), Spelling{key, 0, 0, EntryType::kUnknown},
                       [](const Spelling& a, const Spelling& b) { return a.key < b.key; });
  return {first, last};
}

const NameLookup::DirectoryTable* NameLookup::TableOf(Directory& directory, FsError& trouble) {
  if (directory.listed) return &directory.table;
  DirectoryTable& table = directory.table;
  table = {};
  FsError read = files_.ForEachEntry(directory.handle, [&](std::string_view name, EntryType type) {
    if (!linux_names_ && !IsShortName(name)) return true;
    bool has_upper = false;
    bool has_lower = false;
    for (const char c : name) {
      has_upper |= LowerCaseByte(c) != c;
      has_lower |= UpperCaseByte(c) != c;
    }
    using Case = DirectoryTable::Entries::Case;
    if (!has_lower) {
      table.entries.Add(name, Case::kUpper, type);
      return true;
    }
    std::string& upper = listed_upper_;
    upper.assign(name);
    for (char& c : upper) c = UpperCaseByte(c);
    if (has_upper) {
      // A host name is at most 255 bytes.
      table.mixed.push_back({DirectoryTable::KeyOf(upper),
                             static_cast<std::uint32_t>(table.names.size()),
                             static_cast<std::uint16_t>(name.size()), type});
      table.names.append(name);
      // One mark a spelling: the table keeps one of a key.
      table.entries.Add(upper, Case::kMixed, type);
    } else {
      table.entries.Add(upper, Case::kLower, type);
    }
    return true;
  });
  // A directory that cannot be read is not remembered: it may be readable by the next lookup.
  // One gone since simply has no names; any other failure is the caller's to report, never a
  // name that is not there.
  if (read != FsError::kNone) {
    table = {};
    if (read != FsError::kNotFound && read != FsError::kPathNotFound) trouble = read;
    return nullptr;
  }
  // Byte order, so the choice never depends on the order of the directory.
  std::sort(table.mixed.begin(), table.mixed.end(), [&](const auto& a, const auto& b) {
    return a.key != b.key ? a.key < b.key : table.NameOf(a) < table.NameOf(b);
  });
  table.mixed.shrink_to_fit();
  table.names.shrink_to_fit();
  table.entries.Settle();
  directory.listed = true;
  return &table;
}

template <typename Take>
FsError NameLookup::SearchGivenSpellings(Directory& directory, const std::string& component,
                                         Take&& take) {
  // The parent and the file system's root are what the system makes of them, in no other case.
  if (component == ".." || component == kSystemRoot) {
    take(component, EntryType::kUnknown);
    return FsError::kNone;
  }
  FsError trouble = FsError::kNone;
  const DirectoryTable* table = TableOf(directory, trouble);
  upper_.assign(component);
  for (char& c : upper_) c = UpperCaseByte(c);
  lower_.assign(component);
  for (char& c : lower_) c = LowerCaseByte(c);
  const std::uint32_t key = DirectoryTable::KeyOf(upper_);
  const DirectoryTable::Entries::Shown shown =
      table != nullptr ? table->entries.Show(key) : DirectoryTable::Entries::Shown{};
  // The mixed-case spellings under its hash: its own, and those of any other name of that hash.
  std::span<const DirectoryTable::Spelling> mixed;
  if (shown.mixed) mixed = table->MixedOf(key);
  const auto of_name = [&](const DirectoryTable::Spelling& spelling) {
    spelling_.assign(table->NameOf(spelling));
    for (char& c : spelling_) c = UpperCaseByte(c);
    if (spelling_ != upper_) return false;
    spelling_.assign(table->NameOf(spelling));
    return true;
  };
  // The spelling given, when the table shows it, and what it is there.
  bool given_shown = false;
  EntryType given_type = EntryType::kUnknown;
  if (component == upper_) {
    given_shown = shown.upper;
    given_type = shown.upper_type;
  } else if (component == lower_) {
    given_shown = shown.lower;
    given_type = shown.lower_type;
  } else {
    for (const DirectoryTable::Spelling& spelling : mixed) {
      if (table->NameOf(spelling) == component) {
        given_shown = true;
        given_type = spelling.type;
      }
    }
  }
  if (given_shown && take(component, given_type)) return FsError::kNone;
  const bool upper_shown = shown.upper && upper_ != component;
  if (upper_shown && take(upper_, shown.upper_type)) return FsError::kNone;
  const bool lower_shown = shown.lower && lower_ != component && lower_ != upper_;
  if (lower_shown && take(lower_, shown.lower_type)) return FsError::kNone;
  for (const DirectoryTable::Spelling& spelling : mixed) {
    if (of_name(spelling) && spelling_ != component && take(spelling_, spelling.type)) {
      return FsError::kNone;
    }
  }
  // Made since the directory was read, or not read at all.
  if (!given_shown && take(component, EntryType::kUnknown)) return FsError::kNone;
  if (!shown.upper && upper_ != component && take(upper_, EntryType::kUnknown)) {
    return FsError::kNone;
  }
  if (!shown.lower && lower_ != component && lower_ != upper_ &&
      take(lower_, EntryType::kUnknown)) {
    return FsError::kNone;
  }
  return trouble;
}

template <typename Take>
FsError NameLookup::SearchSpellings(Directory& directory, const std::string& component,
                                    Take&& take) {
  if (linux_names_) return SearchGivenSpellings(directory, component, std::forward<Take>(take));
  FsError trouble = FsError::kNone;
  const DirectoryTable* table = TableOf(directory, trouble);
  // The upper-case spelling first, so that a name stored so costs one hash and nothing else.
  const std::uint32_t key = DirectoryTable::KeyOf(component);
  const DirectoryTable::Entries::Shown shown =
      table != nullptr ? table->entries.Show(key) : DirectoryTable::Entries::Shown{};
  const bool upper_shown = shown.upper;
  if (upper_shown && take(component, shown.upper_type)) return FsError::kNone;
  lower_.assign(component);
  for (char& c : lower_) c = LowerCaseByte(c);
  const bool has_letters = lower_ != component;
  const bool lower_shown = has_letters && shown.lower;
  if (lower_shown && take(lower_, shown.lower_type)) return FsError::kNone;
  // The table of mixed-case spellings is searched only for a name the entries show there.
  if (shown.mixed) {
    for (const DirectoryTable::Spelling& spelling : table->MixedOf(key)) {
      spelling_.assign(table->NameOf(spelling));
      if (UpperCase(spelling_) != component) continue;  // another name of the same hash
      if (take(spelling_, spelling.type)) return FsError::kNone;
    }
  }
  // Made since the directory was read, or not read at all.
  if (!upper_shown && take(component, EntryType::kUnknown)) return FsError::kNone;
  if (has_letters && !lower_shown && take(lower_, EntryType::kUnknown)) return FsError::kNone;
  return trouble;
}

// A type known from the listing is answered without asking the file system, so the entry may have
// gone since; only kUnknown costs a status call.
FileStatus NameLookup::StatusOf(const Directory& directory, const std::string& name,
                                EntryType type) {
  FileStatus status;
  switch (type) {
    case EntryType::kUnknown:
      return files_.StatusAt(directory.handle, name);
    case EntryType::kRegular:
      status.kind = FileKind::kRegular;
      break;
    case EntryType::kDirectory:
      status.kind = FileKind::kDirectory;
      break;
    case EntryType::kOther:
      status.kind = FileKind::kOther;
      break;
  }
  return status;
}

FsError NameLookup::OpenDirectory(Directory& parent, const std::string& component,
                                  Directory*& opened) {
  FsError failure = FsError::kNone;
  platform::DirectoryHandle handle = -1;
  auto take = [&](const std::string& name, EntryType type) {
    // A listed file is turned down without a call; an unknown type, which may be a link to a
    // directory, is settled by trying to open it.
    if (type != EntryType::kUnknown && type != EntryType::kDirectory) return false;
    // Opened only to look names up in it: a link is followed, and nothing else is touched.
    const platform::OpenedDirectory result = files_.OpenDirectoryAt(parent.handle, name);
    if (result.error == FsError::kNone) {
      handle = result.handle;
      first_.assign(name);
      return true;
    }
    if (NoDirectory(result.error)) return false;
    // Any other failure ends the search with an error. Going on could pick a later spelling
    // although this one may be the directory meant.
    failure = result.error;
    return true;
  };
  const FsError trouble = SearchSpellings(parent, component, take);
  if (handle >= 0) {
    // Entered only after a successful open, so a failed component is tried afresh next time. key_
    // must already hold the path down to this component. Adding to the map leaves the parent
    // reference valid, because unordered_map does not move its elements.
    Directory& directory = directories_[key_];
    directory.handle = handle;
    directory.path = parent.path;
    AppendName(directory.path, first_);
    opened = &directory;
    return FsError::kNone;
  }
  if (failure != FsError::kNone) return failure;
  // If the listing failed, a mixed-case directory may have been missed, so that failure is
  // reported instead of claiming that the path is not there.
  return trouble != FsError::kNone ? trouble : FsError::kPathNotFound;
}

// The last component is left out of the walk: {"SRC", "LIB", "A.PRG"} has depth 2 and uses the
// keys "\SRC" and "\SRC\LIB". An empty list or a single component leads to the root.
FsError NameLookup::DirectoryOf(const std::vector<std::string>& components) {
  const std::size_t depth = components.empty() ? 0 : components.size() - 1;
  // The depth is compared first, so that std::equal never runs past the end of components.
  if (last_directory_ != nullptr && depth == last_components_.size() &&
      std::equal(last_components_.begin(), last_components_.end(), components.begin())) {
    directory_ = last_directory_;
    return FsError::kNone;
  }
  Directory* directory = &root_;
  key_.clear();
  for (std::size_t i = 0; i < depth; ++i) {
    key_ += '\\';
    key_ += components[i];
    if (auto known = directories_.find(key_); known != directories_.end()) {
      directory = &known->second;
      continue;
    }
    Directory* next = nullptr;
    if (FsError error = OpenDirectory(*directory, components[i], next); error != FsError::kNone) {
      // The rest as given, so the path names where the name would be.
      where_.assign(directory->path);
      // With SRC found as "src" and LIB missing, where_ becomes "src/LIB": disk spelling as far as
      // the walk got, given spelling after that.
      for (std::size_t j = i; j < depth; ++j) AppendName(where_, components[j]);
      directory_ = nullptr;
      return error;
    }
    directory = next;
  }
  // Updated only on success, so after a failed walk the shortcut still describes the last
  // directory that was found.
  last_components_.assign(components.begin(), components.begin() + depth);
  last_directory_ = directory;
  directory_ = directory;
  return FsError::kNone;
}

// Valid only right after DirectoryOf has failed, while where_ still holds that walk's path.
void NameLookup::SetMissedOnTheWay(FsError error, const std::string& component, Found& found) {
  found.error = error;
  found.directory = -1;
  found.name.assign(component);
  found.path.assign(where_);
  AppendName(found.path, component);
}

// Needs at least one component, as back() on an empty list is undefined.
void NameLookup::FindAny(const std::vector<std::string>& components, Found& found) {
  const std::string& component = components.back();
  if (FsError error = DirectoryOf(components); error != FsError::kNone) {
    return SetMissedOnTheWay(error, component, found);
  }
  const Directory& directory = *directory_;
  FsError failure = FsError::kNone;
  bool there = false;
  auto take = [&](const std::string& name, EntryType type) {
    const FileStatus status = StatusOf(directory, name, type);
    if (status.error != FsError::kNone) {
      // A failed status also stops the search: this spelling comes first in order, so a later one
      // must not be reported in its place. The error then goes out with this spelling as the name.
      failure = status.error;
    } else if (status.kind == FileKind::kMissing) {
      return false;
    }
    there = true;
    first_.assign(name);
    return true;
  };
  const FsError trouble = SearchSpellings(*directory_, component, take);
  found.directory = directory.handle;
  if (there) {
    found.error = failure;
    found.name.assign(first_);
  } else {
    found.error = trouble != FsError::kNone ? trouble : FsError::kNotFound;
    found.name.assign(component);
  }
  found.path.assign(directory.path);
  AppendName(found.path, found.name);
}

void NameLookup::FindDirectoryOf(const std::vector<std::string>& components, Found& found) {
  const std::string empty;
  const std::string& component = components.empty() ? empty : components.back();
  if (FsError error = DirectoryOf(components); error != FsError::kNone) {
    // On this path found.path includes the last component, whereas on success it names the
    // directory alone and found.name is empty.
    return SetMissedOnTheWay(error, component, found);
  }
  found.error = FsError::kNone;
  found.directory = directory_->handle;
  found.name.clear();
  found.path.assign(directory_->path);
}

bool NameLookup::TryOpen(const Directory& directory, const std::string& name, Opened& opened) {
  const platform::OpenedForReading result = files_.OpenToReadAt(directory.handle, name);
  opened.error = result.error;
  opened.handle = result.handle;
  opened.status = result.status;
  // Returning false still leaves the error in opened, where OpenRegular reads it to tell a name
  // that has gone from one that is no regular file.
  if (result.handle < 0 && NoFile(result.error)) return false;
  if (result.handle < 0) {
    // Refused: what is there still tells whether it is a file open for output.
    const FileStatus named = files_.StatusAt(directory.handle, name);
    opened.status = named.error == FsError::kNone ? named : FileStatus{};
  }
  opened.path.assign(directory.path);
  AppendName(opened.path, name);
  return true;
}

void NameLookup::OpenRegular(const std::vector<std::string>& components, Opened& opened) {
  opened.handle = -1;
  opened.status = {};
  if (components.empty()) {
    opened.error = FsError::kNotRegular;  // C:\ itself
    opened.path.clear();
    return;
  }
  const std::string& component = components.back();
  if (FsError error = DirectoryOf(components); error != FsError::kNone) {
    opened.error = error;
    opened.path.assign(where_);
    AppendName(opened.path, component);
    return;
  }
  const Directory& directory = *directory_;
  if (component.empty()) {
    opened.error = FsError::kNotRegular;  // the directory itself
    opened.path.assign(directory.path);
    return;
  }
  // Three outcomes are kept apart: settled means TryOpen filled opened, failure means a status
  // call failed, and other means something unsuitable was passed over. If CALC.PRG is a directory
  // and calc.prg a file, the first sets other and the second is opened and settles it.
  bool settled = false;
  bool other = false;  // a spelling that is there and no regular file
  FsError failure = FsError::kNone;
  auto pass_over = [&](const std::string& name) {
    // Keeps the first such name, the one reported if no regular file turns up. The false it
    // returns serves as take's own result, so the search goes on.
    if (!other) first_.assign(name);
    other = true;
    return false;
  };
  auto take = [&](const std::string& name, EntryType type) {
    if (type == EntryType::kUnknown) {
      const FileStatus status = files_.StatusAt(directory.handle, name);
      if (status.error != FsError::kNone) {
        failure = status.error;
        first_.assign(name);
        return true;
      }
      if (status.kind == FileKind::kMissing) return false;
      if (status.kind != FileKind::kRegular) return pass_over(name);
    } else if (type != EntryType::kRegular) {
      return pass_over(name);
    }
    if (TryOpen(directory, name, opened)) {
      settled = true;
      return true;
    }
    // Gone since the table was read, or no longer a file.
    if (opened.error == FsError::kNotRegular) pass_over(name);
    return false;
  };
  const FsError trouble = SearchSpellings(*directory_, component, take);
  if (settled) return;
  // An attempt that TryOpen gave up may have left its own values in opened, so they are reset
  // before the error is chosen.
  opened.handle = -1;
  opened.status = {};
  opened.path.assign(directory.path);
  if (failure != FsError::kNone) {
    opened.error = failure;
    AppendName(opened.path, first_);
  } else if (other && trouble == FsError::kNone) {
    opened.error = FsError::kNotRegular;
    AppendName(opened.path, first_);
  } else {
    opened.error = trouble != FsError::kNone ? trouble : FsError::kNotFound;
    AppendName(opened.path, component);
  }
}

}  // namespace linevet::names
