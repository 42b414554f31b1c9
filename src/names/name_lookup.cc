#include "names/name_lookup.h"

#include <algorithm>
#include <functional>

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

void AppendChild(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

}  // namespace

std::string HostChild(const std::string& directory, std::string_view name) {
  std::string path = directory;
  AppendChild(path, name);
  return path;
}

NameLookup::NameLookup(FileSystem& files)
    : files_(files), root_(files.RootDirectory()), last_directory_(root_) {}

void NameLookup::ChildPath(const std::string& directory, std::string_view name) {
  path_.assign(directory);
  AppendChild(path_, name);
}

NameLookup::Found NameLookup::HostPath(const std::vector<std::string>& components) {
  return Resolve(components, true);
}

NameLookup::Found NameLookup::DirectoryPath(const std::vector<std::string>& components) {
  return Resolve(components, false);
}

NameLookup::Found NameLookup::Resolve(const std::vector<std::string>& components, bool anything) {
  if (components.empty()) return {root_, {}};
  Found found;
  const FsError on_the_way = DirectoryOf(components);
  if (on_the_way != FsError::kNone) {
    found.host_path = HostChild(directory_, components.back());
    // Nothing is inside what is not a directory.
    if (on_the_way != FsError::kPathNotFound) found.status.error = on_the_way;
    return found;
  }
  found.status = FindEntry(directory_, components.back(), anything, found.host_path);
  return found;
}

FsError NameLookup::DirectoryOf(const std::vector<std::string>& components) {
  const std::size_t depth = components.size() - 1;
  if (depth == last_components_.size() &&
      std::equal(last_components_.begin(), last_components_.end(), components.begin())) {
    directory_.assign(last_directory_);
    return FsError::kNone;
  }
  std::string path = root_;
  std::string key;
  for (std::size_t i = 0; i < depth; ++i) {
    const std::string& component = components[i];
    key += '\\';
    key += component;
    if (auto directory = directories_.find(key); directory != directories_.end()) {
      path = directory->second;
      continue;
    }
    std::string next;
    const FileStatus status = FindEntry(path, component, false, next);
    path = std::move(next);
    if (status.error != FsError::kNone || status.kind != FileKind::kDirectory) {
      // The rest as given, so the path names where the name would be.
      for (std::size_t j = i + 1; j < depth; ++j) AppendChild(path, components[j]);
      directory_ = std::move(path);
      return status.error != FsError::kNone ? status.error : FsError::kPathNotFound;
    }
    directories_.emplace(key, path);
  }
  last_components_.assign(components.begin(), components.begin() + depth);
  last_directory_ = path;
  directory_ = std::move(path);
  return FsError::kNone;
}

template <typename Take>
FsError NameLookup::SearchSpellings(const std::string& directory, const std::string& component,
                                    Take&& take) {
  FsError trouble = FsError::kNone;
  const DirectoryTable* table = TableOf(directory, trouble);
  lower_.assign(component);
  for (char& c : lower_) c = LowerCaseByte(c);
  const bool has_letters = lower_ != component;
  const bool upper_shown = table != nullptr && table->ShowsUpper(component);
  const bool lower_shown = table != nullptr && has_letters && table->ShowsLower(component);
  if (upper_shown && take(std::string_view(component))) return FsError::kNone;
  if (lower_shown && take(std::string_view(lower_))) return FsError::kNone;
  if (table != nullptr) {
    if (auto stored = table->mixed.find(component); stored != table->mixed.end()) {
      for (const std::string& name : stored->second) {
        if (take(std::string_view(name))) return FsError::kNone;
      }
    }
  }
  // Made since the directory was read, or not read at all.
  if (!upper_shown && take(std::string_view(component))) return FsError::kNone;
  if (has_letters && !lower_shown && take(std::string_view(lower_))) return FsError::kNone;
  return trouble;
}

FileStatus NameLookup::FindEntry(const std::string& directory, const std::string& component,
                                 bool anything, std::string& host_path) {
  bool found = false;
  bool first = false;  // the first spelling that exists, when it is not what is wanted
  FileStatus result;
  auto take = [&](std::string_view name) {
    ChildPath(directory, name);
    const FileStatus status = files_.Status(path_);
    const bool fits =
        anything ? status.kind != FileKind::kMissing : status.kind == FileKind::kDirectory;
    // A status that could not be read ends the search: the failure is the caller's to report,
    // never a name that is not there.
    if (fits || status.error != FsError::kNone) {
      found = true;
    } else if (first || status.kind == FileKind::kMissing) {
      return false;
    }
    first = true;
    host_path.assign(path_);
    result = status;
    return found;
  };
  const FsError trouble = SearchSpellings(directory, component, take);
  if (found || (first && trouble == FsError::kNone)) return result;
  host_path = HostChild(directory, component);
  result = {};
  result.error = trouble;
  return result;
}

void NameLookup::OpenRegular(const std::vector<std::string>& components, Opened& opened) {
  opened.handle = -1;
  opened.status = {};
  if (components.empty()) {
    OpenedForReading result = files_.OpenToRead(root_);
    opened.host_path.assign(root_);
    opened.error = result.error;
    opened.status = result.status;
    return;
  }
  const std::string& component = components.back();
  if (FsError on_the_way = DirectoryOf(components); on_the_way != FsError::kNone) {
    ChildPath(directory_, component);
    opened.host_path.assign(path_);
    opened.error = on_the_way;
    if (on_the_way != FsError::kPathNotFound) opened.status.error = on_the_way;
    return;
  }
  bool found = false;
  // The first spelling that exists, when it is no regular file.
  bool first = false;
  FsError first_error = FsError::kNone;
  FileStatus first_status;
  auto take = [&](std::string_view name) {
    ChildPath(directory_, name);
    OpenedForReading result = files_.OpenToRead(path_);
    FileStatus status = result.status;
    FsError error = result.error;
    bool stop = false;
    if (result.handle >= 0 || error == FsError::kPathNotFound || IsDeviceTrouble(error)) {
      stop = true;
    } else if (error == FsError::kNotFound) {
      return false;
    } else if (error != FsError::kNotRegular) {
      // Refused for another reason: what is there decides.
      status = files_.Status(path_);
      if (status.error != FsError::kNone) {
        error = status.error;
        stop = true;
      } else if (status.kind == FileKind::kRegular) {
        stop = true;
      } else if (status.kind == FileKind::kMissing) {
        return false;
      }
    }
    if (stop) {
      found = true;
      opened.host_path.assign(path_);
      opened.error = error;
      opened.handle = result.handle;
      opened.status = status;
      return true;
    }
    if (!first) {
      first = true;
      first_path_.assign(path_);
      first_error = error;
      first_status = status;
    }
    return false;
  };
  const FsError trouble = SearchSpellings(directory_, component, take);
  if (found) return;
  if (first && trouble == FsError::kNone) {
    opened.host_path.assign(first_path_);
    opened.error = first_error;
    opened.status = first_status;
    return;
  }
  ChildPath(directory_, component);
  opened.host_path.assign(path_);
  opened.error = trouble != FsError::kNone ? trouble : FsError::kNotFound;
  opened.status.error = trouble;
}

std::uint32_t NameLookup::DirectoryTable::HashOf(std::string_view upper_case_name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(upper_case_name));
}

bool NameLookup::DirectoryTable::ShowsUpper(std::string_view upper_case_name) const {
  return std::binary_search(upper.begin(), upper.end(), HashOf(upper_case_name));
}

bool NameLookup::DirectoryTable::ShowsLower(std::string_view upper_case_name) const {
  return std::binary_search(lower.begin(), lower.end(), HashOf(upper_case_name));
}

const NameLookup::DirectoryTable* NameLookup::TableOf(const std::string& directory,
                                                      FsError& trouble) {
  if (auto known = tables_.find(directory); known != tables_.end()) return &known->second;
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
  // A directory that cannot be read is not remembered: it may be readable by the next lookup.
  // One that is missing simply has no names; one that may not be listed, trouble with the device
  // or another program's lock is the caller's to report, never a name that is not there.
  if (read != FsError::kNone) {
    if (IsDeviceTrouble(read) || read == FsError::kLockConflict || read == FsError::kAccessDenied) {
      trouble = read;
    }
    return nullptr;
  }
  // Byte order, so the choice never depends on the order of the directory.
  for (auto& [upper, spellings] : table.mixed) std::sort(spellings.begin(), spellings.end());
  std::sort(table.upper.begin(), table.upper.end());
  std::sort(table.lower.begin(), table.lower.end());
  table.upper.shrink_to_fit();
  table.lower.shrink_to_fit();
  return &tables_.emplace(directory, std::move(table)).first->second;
}

}  // namespace linevet::names
