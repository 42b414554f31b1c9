#include "names/canonical_name.h"

#include "common/run_time_error.h"
#include "failure/file_error.h"
#include "names/short_name.h"

namespace linevet::names {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// One component by the short-name rules: a 9th character before any "." starts the extension,
// a 4th extension character and later ones are dropped.
Text ShortComponent(std::string_view piece, bool& is_pattern) {
  if (piece.front() == '.') Raise(kBadFileName);
  Text base;
  Text extension;
  bool has_dot = false;
  for (char c : piece) {
    if (!IsNameByte(c)) Raise(kBadFileName);
    c = UpperCaseByte(c);
    if (c == '*' || c == '?') is_pattern = true;
    if (c == '.') {
      if (has_dot) Raise(kBadFileName);
      has_dot = true;
    } else if (!has_dot && base.size() == 8) {
      has_dot = true;
      extension.push_back(c);
    } else if (!has_dot) {
      base.push_back(c);
    } else if (extension.size() < 3) {
      extension.push_back(c);
    }
  }
  // "NAME." is the name without an extension, as DOS takes it.
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace

Text CanonicalName::Form() const {
  Text form{drive, ':'};
  if (components.empty()) return form + "\\";
  for (const Text& component : components) form += "\\" + component;
  return form;
}

void CheckDrive(platform::FileSystem& files) {
  if (platform::FsError error = files.QuerySpace(files.RootDirectory());
      error != platform::FsError::kNone) {
    Raise(failure::FileError(error, failure::FileRequest::kDriveCheck));
  }
}

CanonicalName BuildCanonicalName(std::string_view name, platform::FileSystem& files,
                                 bool check_drive) {
  CanonicalName result;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    result.drive = UpperCaseByte(rest[0]);
    rest.remove_prefix(2);
  }
  if (result.drive != 'C') Raise(kDeviceUnavailable);
  if (check_drive) CheckDrive(files);
  // The current directory is the root, so a relative name starts there too.
  std::vector<std::string_view> pieces;
  std::string_view::size_type start = 0;
  while (start <= rest.size()) {
    std::string_view::size_type end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    pieces.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  if (!pieces.empty() && pieces.front().empty() && pieces.size() > 1) pieces.erase(pieces.begin());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    bool last = i + 1 == pieces.size();
    if (piece.empty()) {
      if (!last) Raise(kBadFileName);  // two separators in a row
      result.components.emplace_back();
    } else if (piece == ".") {
      continue;
    } else if (piece == "..") {
      if (result.components.empty()) Raise(kBadFileName);
      result.components.pop_back();
    } else {
      result.components.push_back(ShortComponent(piece, result.is_pattern));
    }
  }
  if (result.Form().size() > kMaxCanonicalLength) Raise(kBadFileName);
  return result;
}

}  // namespace linevet::names
