#include "names/canonical_name.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/run_time_error.h"
#include "failure/file_error.h"
#include "names/short_name.h"

namespace linevet::names {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// What a byte is to a short name, a bit each: one no name holds, a wildcard.
constexpr std::uint8_t kNotInName = 1;
constexpr std::uint8_t kWildcard = 2;
constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (std::size_t byte = 0; byte < kinds.size(); ++byte) {
    const char c = static_cast<char>(byte);
    if (!IsNameByte(c)) kinds[byte] |= kNotInName;
    if (c == '*' || c == '?') kinds[byte] |= kWildcard;
  }
  return kinds;
}();

// One component by the short-name rules into out: a 9th character before any "." starts the
// extension, a 4th extension character and later ones are dropped; every byte counts, the
// dropped ones too. Built on the stack and stored at once: a name is completed for every
// procedure compared.
void ShortComponent(std::string_view piece, bool& is_pattern, Text& out) {
  std::uint8_t kinds = 0;
  std::size_t dots = 0;
  std::size_t dot = piece.size();
  for (std::size_t i = 0; i < piece.size(); ++i) {
    kinds |= kByteKinds[static_cast<unsigned char>(piece[i])];
    if (piece[i] == '.') {
      ++dots;
      dot = i;
    }
  }
  // A "." first, a second one, or one after a 9th character, which began the extension.
  if ((kinds & kNotInName) != 0 || dots > 1 || dot == 0 || (dots == 1 && dot > 8)) {
    Raise(kBadFileName);
  }
  if ((kinds & kWildcard) != 0) is_pattern = true;
  const std::size_t base = std::min<std::size_t>(dot, 8);
  // "NAME." is the name without an extension, as DOS takes it.
  const std::string_view extension = piece.substr(dots == 1 ? dot + 1 : base, 3);
  char short_name[12];  // 8 + "." + 3
  std::size_t length = 0;
  for (std::size_t i = 0; i < base; ++i) short_name[length++] = UpperCaseByte(piece[i]);
  if (!extension.empty()) {
    short_name[length++] = '.';
    for (const char c : extension) short_name[length++] = UpperCaseByte(c);
  }
  out.assign(short_name, length);
}

// As long as "C:\DIR\NAME.EXT" would be, without making it.
void CheckLength(const CanonicalName& name) {
  std::size_t length = 2;
  for (const Text& component : name.components) length += 1 + component.size();
  if (name.components.empty()) length += 1;
  if (length > kMaxCanonicalLength) Raise(kBadFileName);
}

}  // namespace

void BuildLinuxName(std::string_view name, CanonicalName& into) {
  into.drive = 'C';
  into.is_pattern = name.find_first_of("*?") != std::string_view::npos;
  into.unnamable = false;
  std::size_t used = 0;
  auto add = [&into, &used](std::string_view piece) {
    if (used == into.components.size()) into.components.emplace_back();
    // clear and append rather than assign: GCC 12 at -O3 takes the constant root for an
    // overlapping copy (-Wrestrict) in assign.
    Text& component = into.components[used++];
    component.clear();
    component.append(piece);
    if (piece.size() > kMaxLinuxNameLength) into.unnamable = true;
  };
  if (!name.empty() && IsSeparator(name.front())) add(kSystemRoot);
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view piece = name.substr(start, end - start);
    if (!piece.empty() && piece != ".") add(piece);
    start = end + 1;
  }
  if (!name.empty() && IsSeparator(name.back())) add("");
  into.components.resize(used);
}

void CheckDrive(platform::FileSystem& files) {
  if (platform::FsError error = files.QuerySpace(files.Root()); error != platform::FsError::kNone) {
    Raise(failure::FileError(error, failure::FileRequest::kDriveCheck));
  }
}

void BuildCanonicalName(std::string_view name, platform::FileSystem& files, bool check_drive,
                        CanonicalName& into) {
  into.drive = 'C';
  into.is_pattern = false;
  // The components are written over those of the last name, which keeps their storage.
  std::size_t used = 0;
  auto next = [&into, &used]() -> Text& {
    if (used == into.components.size()) into.components.emplace_back();
    return into.components[used++];
  };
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
      next().clear();
    } else if (piece == ".") {
      // dropped
    } else if (piece == "..") {
      if (used == 0) Raise(kBadFileName);
      --used;
    } else {
      ShortComponent(piece, into.is_pattern, next());
    }
    if (last) break;
    start = end + 1;
  }
  into.components.resize(used);
  CheckLength(into);
}

void CanonicalNameBuilder::Build(std::string_view name, std::size_t directory_length,
                                 platform::FileSystem& files, bool check_drive,
                                 CanonicalName& into) {
  // Two bytes at least, so that a drive's colon is the directory's.
  if (directory_length < 2 || directory_length > name.size() ||
      !IsSeparator(name[directory_length - 1])) {
    return BuildCanonicalName(name, files, check_drive, into);
  }
  const std::string_view file = name.substr(directory_length);
  if (std::any_of(file.begin(), file.end(), IsSeparator) || file == "." || file == "..") {
    return BuildCanonicalName(name, files, check_drive, into);
  }
  const std::string_view directory = name.substr(0, directory_length);
  if (!held_ || directory != directory_) {
    held_ = false;
    BuildCanonicalName(directory, files, check_drive, completed_);
    directory_.assign(directory);
    held_ = true;
  }
  // The file's name in place of the empty one after the directory's separator. A name that is
  // too long with it is too long without: the check on the whole name alone decides.
  const std::size_t kept = completed_.components.size() - 1;
  into.drive = completed_.drive;
  into.is_pattern = completed_.is_pattern;
  into.components.resize(kept + 1);
  for (std::size_t i = 0; i < kept; ++i) into.components[i].assign(completed_.components[i]);
  Text& last = into.components[kept];
  if (file.empty()) {
    last.clear();
  } else {
    ShortComponent(file, into.is_pattern, last);
  }
  CheckLength(into);
}

}  // namespace linevet::names
