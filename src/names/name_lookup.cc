#include "names/name_lookup.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "common/text.h"
#include "names/short_name.h"

namespace linevet::names {
namespace {

using platform::FileKind;
using platform::FileStatus;
using platform::FileSystem;
using platform::FsError;
using platform::OpenedForReading;

bool IsDeviceTrouble(FsError error) {
  return error == FsError::kNoMedium || error == FsError::kUnknownMedium ||
         error == FsError::kDeviceFailure;
}

}  // namespace

std::string HostChild(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

NameLookup::NameLookup(FileSystem& files) : files_(files) {}

NameLookup::Found NameLookup::HostPath(const std::vector<std::string>& components) {
  return Resolve(components, Wanted::kAnything, false);
}

NameLookup::Found NameLookup::DirectoryPath(const std::vector<std::string>& components) {
  return Resolve(components, Wanted::kDirectory, false);
}

NameLookup::Found NameLookup::Find(const std::vector<std::string>& components) {
  return Resolve(components, Wanted::kRegular, true);
}

NameLookup::Found NameLookup::Resolve(const std::vector<std::string>& components,
                                      Wanted last_wanted, bool with_status) {
  if (components.empty()) {
    Found root{files_.RootDirectory(), {}};
    if (with_status) root.status = files_.Status(root.host_path);
    return root;
  }
  Found directory = DirectoryOf(components);
  if (directory.status.error != FsError::kNone) {
    return {HostChild(directory.host_path, components.back()), directory.status};
  }
  Entry entry = FindEntry(directory.host_path, components.back(), last_wanted, with_status);
  return {HostChild(directory.host_path, entry.name), entry.status};
}

NameLookup::Found NameLookup::DirectoryOf(const std::vector<std::string>& components) {
  Found found{files_.RootDirectory(), {}};
  std::string& path = found.host_path;
  std::string key;
  bool known = true;  // every component so far was a directory found before
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& component = components[i];
    if (known) {
      key += '\\';
      key += component;
      if (auto directory = directories_.find(key); directory != directories_.end()) {
        path = directory->second;
        continue;
      }
    }
    Entry entry = FindEntry(path, component, Wanted::kDirectory, true);
    path = HostChild(path, entry.name);
    if (entry.status.error != FsError::kNone) {
      found.status = entry.status;
      return found;
    }
    if (known && entry.status.kind == FileKind::kDirectory) {
      directories_.emplace(key, path);
    } else {
      known = false;
    }
  }
  return found;
}

NameLookup::Opened NameLookup::OpenRegular(const std::vector<std::string>& components) {
  std::optional<Opened> first;  // the first spelling that exists, when it is no regular file
  // True when the search stops at this spelling: a regular file, or a failure no other spelling
  // escapes.
  auto open = [&](const std::string& path, Opened& opened) {
    OpenedForReading result = files_.OpenToRead(path);
    opened = {path, result.error, result.handle, result.status};
    if (result.handle >= 0) return true;
    if (result.error == FsError::kNotFound) return false;
    if (result.error == FsError::kPathNotFound || IsDeviceTrouble(result.error)) return true;
    if (result.error != FsError::kNotRegular) {
      // Refused for another reason: what is there decides.
      opened.status = files_.Status(path);
      if (opened.status.error != FsError::kNone) {
        opened.error = opened.status.error;
        return true;
      }
      if (opened.status.kind == FileKind::kRegular) return true;
      if (opened.status.kind == FileKind::kMissing) return false;
    }
    if (!first) first = opened;
    return false;
  };
  Opened opened;
  if (components.empty()) {
    open(files_.RootDirectory(), opened);
    return opened;
  }
  const Found on_the_way = DirectoryOf(components);
  const std::string& directory = on_the_way.host_path;
  const std::string& component = components.back();
  if (on_the_way.status.error != FsError::kNone) {
    return {HostChild(directory, component), on_the_way.status.error, -1, on_the_way.status};
  }
  const std::string lower = LowerCase(component);
  const bool short_name = IsShortName(component);
  FsError trouble = FsError::kNone;
  const DirectoryTable* table = nullptr;
  if (auto known = tables_.find(directory); known != tables_.end()) table = &known->second;
  // Where the directory, once read for a name not found in one case, holds this name in lower
  // case only, the exact probe would fail.
  bool exact_tried = false;
  if (table == nullptr || lower == component || !table->LowerCaseOnly(component)) {
    if (open(HostChild(directory, component), opened)) return opened;
    exact_tried = true;
  }
  if (lower != component && open(HostChild(directory, lower), opened)) return opened;
  if (!exact_tried && open(HostChild(directory, component), opened)) return opened;
  if (short_name) {
    if (table == nullptr) table = &TableOf(directory, trouble);
    if (trouble != FsError::kNone) {
      FileStatus failed;
      failed.error = trouble;
      return {HostChild(directory, component), trouble, -1, failed};
    }
    if (auto stored = table->mixed.find(UpperCase(component)); stored != table->mixed.end()) {
      for (const std::string& name : stored->second) {
        if (open(HostChild(directory, name), opened)) return opened;
      }
    }
  }
  if (first) return *first;
  return {HostChild(directory, component), FsError::kNotFound, -1, {}};
}

NameLookup::Entry NameLookup::FindEntry(const std::string& directory, const std::string& component,
                                        Wanted wanted, bool with_status) {
  std::optional<Entry> first;  // the first spelling that exists, when it is not what is wanted
  // True when the search stops at this spelling.
  auto take = [&](const std::string& name, const FileStatus& status) {
    bool fits = wanted == Wanted::kAnything  ? status.kind != FileKind::kMissing
                : wanted == Wanted::kRegular ? status.kind == FileKind::kRegular
                                             : status.kind == FileKind::kDirectory;
    // A status that could not be read ends the search: the failure is the caller's to report,
    // never a name that is not there.
    if (fits || status.error != FsError::kNone) return true;
    if (!first && status.kind != FileKind::kMissing) {
      first = Entry{name, status};
    }
    return false;
  };
  Entry exact{component, files_.Status(HostChild(directory, component))};
  if (take(exact.name, exact.status)) return exact;
  std::string lower = LowerCase(component);
  if (lower != component) {
    FileStatus status = files_.Status(HostChild(directory, lower));
    if (take(lower, status)) return {std::move(lower), status};
  }
  if (IsShortName(component)) {
    FsError trouble = FsError::kNone;
    const MixedCaseNames& names = TableOf(directory, trouble).mixed;
    if (trouble != FsError::kNone) {
      FileStatus failed;
      failed.error = trouble;
      return {component, failed};
    }
    if (auto stored = names.find(UpperCase(component)); stored != names.end()) {
      for (const std::string& name : stored->second) {
        // What is found first needs no status when anything will do.
        if (wanted == Wanted::kAnything && !first && !with_status) return {name, {}};
        FileStatus status = files_.Status(HostChild(directory, name));
        if (take(name, status)) return {name, status};
      }
    }
  }
  return first ? *first : exact;
}

std::uint32_t NameLookup::DirectoryTable::HashOf(std::string_view upper_case_name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(upper_case_name));
}

bool NameLookup::DirectoryTable::LowerCaseOnly(std::string_view upper_case_name) const {
  const std::uint32_t hash = HashOf(upper_case_name);
  return std::binary_search(lower.begin(), lower.end(), hash) &&
         !std::binary_search(upper.begin(), upper.end(), hash);
}

const NameLookup::DirectoryTable& NameLookup::TableOf(const std::string& directory,
                                                      FsError& trouble) {
  auto known = tables_.find(directory);
  if (known != tables_.end()) return known->second;
  DirectoryTable table;
  FsError read = files_.ForEachName(directory, [&](std::string_view name) {
    if (!IsShortName(name)) return true;
    bool has_upper =
        std::any_of(name.begin(), name.end(), [](char c) { return LowerCaseByte(c) != c; });
    bool has_lower =
        std::any_of(name.begin(), name.end(), [](char c) { return UpperCaseByte(c) != c; });
    if (has_upper && has_lower) {
      table.mixed[UpperCase(name)].emplace_back(name);
    } else if (has_lower) {
      table.lower.push_back(DirectoryTable::HashOf(UpperCase(name)));
    } else {
      table.upper.push_back(DirectoryTable::HashOf(name));
    }
    return true;
  });
  // Byte order, so the choice never depends on the order of the directory.
  for (auto& [upper, spellings] : table.mixed) std::sort(spellings.begin(), spellings.end());
  std::sort(table.upper.begin(), table.upper.end());
  std::sort(table.lower.begin(), table.lower.end());
  // A directory that cannot be read is not remembered: it may exist by the next lookup. One that
  // is missing simply has no names to go by; one that may not be listed, trouble with the device
  // or another program's lock is the caller's to report, never a name that is not there.
  static const DirectoryTable kNone;
  if (read != FsError::kNone) {
    if (IsDeviceTrouble(read) || read == FsError::kLockConflict || read == FsError::kAccessDenied) {
      trouble = read;
    }
    return kNone;
  }
  return tables_.emplace(directory, std::move(table)).first->second;
}

}  // namespace linevet::names
