#include "names/canonical_name.h"

#include "common/run_time_error.h"
#include "failure/file_error.h"
#include "names/short_name.h"

namespace linevet::names {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// One component by the short-name rules into out: a 9th character before any "." starts the
// extension, a 4th extension character and later ones are dropped.
void ShortComponent(std::string_view piece, bool& is_pattern, Text& out) {
  if (piece.front() == '.') Raise(kBadFileName);
  std::size_t base = 0;
  std::size_t extension = 0;
  bool has_dot = false;
  for (char c : piece) {
    if (!IsNameByte(c)) Raise(kBadFileName);
    c = UpperCaseByte(c);
    if (c == '*' || c == '?') is_pattern = true;
    if (c == '.') {
      if (has_dot) Raise(kBadFileName);
      has_dot = true;
    } else if (!has_dot && base < 8) {
      out += c;
      ++base;
    } else if (extension < 3) {
      has_dot = true;
      // "NAME." is the name without an extension, as DOS takes it.
      if (extension == 0) out += '.';
      out += c;
      ++extension;
    }
  }
}

}  // namespace

void CheckDrive(platform::FileSystem& files) {
  if (platform::FsError error = files.QuerySpace(files.Root()); error != platform::FsError::kNone) {
    Raise(failure::FileError(error, failure::FileRequest::kDriveCheck));
  }
}

void BuildCanonicalName(std::string_view name, platform::FileSystem& files, bool check_drive,
                        CanonicalName& into) {
  into.drive = 'C';
  into.components.clear();
  into.is_pattern = false;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    into.drive = UpperCaseByte(rest[0]);
    rest.remove_prefix(2);
  }
  if (into.drive != 'C') Raise(kDeviceUnavailable);
  if (check_drive) CheckDrive(files);
  // The current directory is the root, so a relative name starts there too.
  std::size_t start = !rest.empty() && IsSeparator(rest.front()) ? 1 : 0;
  for (;;) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view piece = rest.substr(start, end - start);
    const bool last = end >= rest.size();
    if (piece.empty()) {
      if (!last) Raise(kBadFileName);  // two separators in a row
      into.components.emplace_back();
    } else if (piece == ".") {
      // dropped
    } else if (piece == "..") {
      if (into.components.empty()) Raise(kBadFileName);
      into.components.pop_back();
    } else {
      ShortComponent(piece, into.is_pattern, into.components.emplace_back());
    }
    if (last) break;
    start = end + 1;
  }
  // As long as "C:\DIR\NAME.EXT" would be, without making it.
  std::size_t length = 2;
  for (const Text& component : into.components) length += 1 + component.size();
  if (into.components.empty()) length += 1;
  if (length > kMaxCanonicalLength) Raise(kBadFileName);
}

}  // namespace linevet::names
