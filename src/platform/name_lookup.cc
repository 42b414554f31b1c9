/*
 * Turns DOS name components into a host path, walking down from the root one directory at a time.
 * FindEntry probes the exact spelling, then the lower-case one, and only then consults a table of
 * the directory's mixed-case names. Resolve remembers directories it has found and
 * MixedCaseNamesOf the tables it has built, so later lookups through the same object ask the host
 * less.
 */
#include "platform/name_lookup.h"

#include <algorithm>

namespace linevet::platform {
namespace {

constexpr std::string_view kForbidden = "\"+,:;<=>[]|\\/*?";

// Takes the byte unsigned so that those from 0x80 up pass the first test; as negative chars they
// would fail it.
bool IsNameByte(unsigned char byte) {
  return byte >= 0x20 && kForbidden.find(static_cast<char>(byte)) == std::string_view::npos;
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Upper(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string Lower(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// A root such as "/" already ends in a slash, so "SRC" gives "/SRC", not "//SRC".
std::string Child(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace

bool IsShortName(std::string_view name) {
  std::string_view::size_type dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  // "A.B.C" splits into "A" and "B.C", whose three bytes pass the length test, so the second dot
  // needs its own check.
  if (extension.find('.') != std::string_view::npos) return false;
  for (char c : base) {
    if (!IsNameByte(static_cast<unsigned char>(c))) return false;
  }
  for (char c : extension) {
    if (!IsNameByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

NameLookup::NameLookup(FileSystem& files) : files_(files) {}

std::string NameLookup::HostPath(const std::vector<std::string>& components) {
  return Resolve(components, false).host_path;
}

NameLookup::Found NameLookup::Find(const std::vector<std::string>& components) {
  return Resolve(components, true);
}

// For {"SRC", "LIB", "A.PRG"} the keys tried are "\SRC" and "\SRC\LIB". The last component is
// never cached, so it is looked up afresh on each call.
NameLookup::Found NameLookup::Resolve(const std::vector<std::string>& components,
                                      bool with_status) {
  Found found{files_.RootDirectory(), {}};
  if (components.empty()) {
    if (with_status) found.status = files_.Status(found.host_path);
    return found;
  }
  std::string key;
  bool known = true;  // every component so far was a directory found before
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    const bool last = i + 1 == components.size();
    if (known && !last) {
      key += '\\';
      key += component;
      if (auto directory = directories_.find(key); directory != directories_.end()) {
        found.host_path = directory->second;
        continue;
      }
    }
    // A directory on the way needs its status even for HostPath, because the kind decides whether
    // it is remembered.
    Entry entry = FindEntry(found.host_path, component, with_status || (known && !last));
    found.host_path = Child(found.host_path, entry.name);
    found.status = entry.status;
    if (last) break;
    if (known && entry.status.kind == FileKind::kDirectory) {
      directories_.emplace(key, found.host_path);
    } else {
      // The key stops growing here, so nothing deeper may be cached: it would be stored under an
      // incomplete key.
      known = false;
    }
  }
  return found;
}

// Uses the name alone, so the status of a mixed-case match need not be asked.
std::string NameLookup::FindIn(const std::string& directory, const std::string& component) {
  return FindEntry(directory, component, false).name;
}

NameLookup::Entry NameLookup::FindEntry(const std::string& directory, const std::string& component,
                                        bool with_status) {
  // A status that could not be read ends the search: the failure is the caller's to report,
  // never a name that is not there.
  Entry exact{component, files_.Status(Child(directory, component))};
  if (exact.status.kind != FileKind::kMissing || exact.status.error != FsError::kNone) {
    return exact;
  }
  std::string lower = Lower(component);
  if (lower != component) {
    FileStatus status = files_.Status(Child(directory, lower));
    if (status.error != FsError::kNone) return {component, status};
    if (status.kind != FileKind::kMissing) return {std::move(lower), status};
  }
  // Tables hold short names only, so any other component is spared the directory listing.
  if (!IsShortName(component)) return exact;
  const MixedCaseNames& names = MixedCaseNamesOf(directory);
  auto stored = names.find(Upper(component));
  if (stored == names.end()) return exact;
  // Without with_status the status stays at its default, which reads as kMissing although the
  // listing had the name.
  Entry mixed{stored->second, {}};
  if (with_status) mixed.status = files_.Status(Child(directory, mixed.name));
  return mixed;
}

const NameLookup::MixedCaseNames& NameLookup::MixedCaseNamesOf(const std::string& directory) {
  auto known = tables_.find(directory);
  if (known != tables_.end()) return known->second;
  MixedCaseNames names;
  bool read = files_.ForEachName(directory, [&](std::string_view name) {
    // Names in one case are found by probing; only mixed-case ones need the table.
    bool has_upper =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    bool has_lower =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (has_upper && has_lower && IsShortName(name)) {
      // Of several spellings the first in byte order, whatever order the directory gives.
      auto [entry, added] = names.emplace(Upper(name), name);
      // "Invoice.prg" and "INVoice.prg" share the key "INVOICE.PRG"; the second is kept, as "N"
      // sorts before "n".
      if (!added && name < entry->second) entry->second = name;
    }
    return true;
  });
  // A directory that cannot be read is not remembered: it may exist by the next lookup.
  static const MixedCaseNames kNone;
  if (!read) return kNone;
  return tables_.emplace(directory, std::move(names)).first->second;
}

}  // namespace linevet::platform
