// File names as typed: the canonical-name builder and the existence test's pattern matching.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_table.h"
#include "common/run_time_error.h"
#include "compare/text_files.h"
#include "fuzz_check.h"
#include "names/canonical_name.h"
#include "names/dos_pattern.h"
#include "names/name_lookup.h"
#include "names/short_name.h"
#include "support/canonical_form.h"
#include "support/in_memory_file_system.h"
#include "support/lower_case.h"

namespace {

using linevet::RunTimeError;
using linevet::Text;
using linevet::testing::Canonical;
using linevet::testing::FormOf;
using linevet::testing::LowerCase;
namespace compare = linevet::compare;
namespace names = linevet::names;

bool IsWildcard(char c) { return c == '*' || c == '?'; }

// A component as the builder may leave it: an 8.3 name in upper case, wildcards allowed.
bool IsCanonicalComponent(std::string_view component) {
  Text stored(component);
  for (char& c : stored) {
    if (IsWildcard(c)) c = 'X';
  }
  return names::IsShortName(stored) && stored == linevet::UpperCase(stored);
}

bool HoldsWildcard(std::string_view s) {
  for (char c : s) {
    if (IsWildcard(c)) return true;
  }
  return false;
}

void CheckCanonicalName(std::string_view name) {
  linevet::testing::InMemoryFileSystem disk("/c");
  names::CanonicalName canonical;
  try {
    canonical = Canonical(name, disk);
  } catch (const RunTimeError& error) {
    FUZZ_CHECK(error.number() == linevet::kBadFileName ||
               error.number() == linevet::kDeviceUnavailable);
    return;
  }
  const Text form = FormOf(canonical);
  FUZZ_CHECK(form.size() <= names::kMaxCanonicalLength);
  FUZZ_CHECK(form.starts_with("C:\\"));
  bool pattern = false;
  for (std::size_t i = 0; i < canonical.components.size(); ++i) {
    const Text& component = canonical.components[i];
    // Only the last component may be empty (the name ended in a separator).
    FUZZ_CHECK(IsCanonicalComponent(component) ||
               (component.empty() && i + 1 == canonical.components.size()));
    pattern = pattern || HoldsWildcard(component);
  }
  // A wildcard in a dropped 4th extension character still marks the name as a pattern.
  FUZZ_CHECK(pattern ? canonical.is_pattern : canonical.is_pattern == HoldsWildcard(name));

  // The completed name completes to itself, and letter case never matters.
  names::CanonicalName again = Canonical(form, disk);
  FUZZ_CHECK(FormOf(again) == form);
  FUZZ_CHECK(again.is_pattern == pattern);
  FUZZ_CHECK(FormOf(Canonical(LowerCase(name), disk)) == form);
}

// The outcome of one build: the completed form and whether it is a pattern, or the error.
template <typename Build>
Text OutcomeOf(Build build, names::CanonicalName& into) {
  try {
    build(into);
  } catch (const RunTimeError& error) {
    return "error " + std::to_string(error.number());
  }
  return FormOf(into) + (into.is_pattern ? " pattern" : "");
}

// One file's name after another, the directory's part kept from name to name: the same as the
// whole name completed, wherever the directory's part ends.
void CheckBuilder(std::string_view name, names::CanonicalNameBuilder& builder,
                  names::CanonicalName& built) {
  linevet::testing::InMemoryFileSystem disk("/c");
  names::CanonicalName whole;
  const Text expected = OutcomeOf(
      [&](names::CanonicalName& into) { names::BuildCanonicalName(name, disk, false, into); },
      whole);
  for (std::size_t split = 0; split <= name.size(); ++split) {
    for (int again = 0; again < 2; ++again) {
      FUZZ_CHECK(
          OutcomeOf(
              [&](names::CanonicalName& into) { builder.Build(name, split, disk, false, into); },
              built) == expected);
    }
  }
}

// A name stored in the directory is found by itself, in any letter case, and by patterns that
// put "?" or "*" in place of its characters.
void CheckMatching(std::string_view name, std::string_view mask) {
  FUZZ_CHECK(names::MatchesShortName("*.*", name) || !names::IsShortName(name));
  if (!names::IsShortName(name)) return;
  const Text upper = linevet::UpperCase(name);
  FUZZ_CHECK(names::MatchesShortName(name, name));
  FUZZ_CHECK(names::MatchesShortName(upper, LowerCase(name)));
  FUZZ_CHECK(names::MatchesShortName("*.*", name));

  Text pattern(name);
  for (std::size_t i = 0; i < pattern.size() && i < mask.size(); ++i) {
    if (pattern[i] != '.' && (mask[i] & 1)) pattern[i] = '?';
  }
  FUZZ_CHECK(names::MatchesShortName(pattern, name));
  Text starred(name);
  if (!mask.empty() && (mask[0] & 2)) {
    // "*" in place of the base's tail matches whatever follows in the base.
    std::string_view::size_type dot = starred.find('.');
    std::size_t cut = std::min<std::size_t>(static_cast<unsigned char>(mask[0]) >> 4,
                                            dot == Text::npos ? starred.size() : dot);
    starred = starred.substr(0, cut) + "*" + (dot == Text::npos ? "" : starred.substr(dot));
    FUZZ_CHECK(names::MatchesShortName(starred, name));
  }

  linevet::testing::InMemoryFileSystem disk("/c");
  disk.AddFile("/c/" + std::string(name), "x");
  linevet::ChannelTable channels;
  names::NameLookup names(disk);
  compare::TextFiles files(disk, names, channels);
  FUZZ_CHECK(files.FirstMatchingFile(name) == upper);
  FUZZ_CHECK(files.FirstMatchingFile(LowerCase(name)) == upper);
  FUZZ_CHECK(files.FirstMatchingFile(pattern) == upper);
  FUZZ_CHECK(files.FirstMatchingFile("c:\\*.*") == upper);
  // The file is a file, not a directory to search.
  FUZZ_CHECK(files.FirstMatchingFile(std::string(name) + "\\*.*").empty());
  files.OpenInput(name, 1);
  FUZZ_CHECK(Text(files.Reader(1).NextLine()) == "x");
}

// What a spelling of the name may be on disk.
enum class Kind {
  kNone,
  kFile,
  kDirectory,
  kFifo,
  kLoop,
  kDangling,
  kLinkToFile,
  kLinkToDirectory
};
constexpr int kKinds = 8;

bool IsFile(Kind kind) { return kind == Kind::kFile || kind == Kind::kLinkToFile; }

// What the links lead to. The "+" keeps them apart from every spelling of a name under test,
// which is a short name and so never holds one.
constexpr const char* kLinkedFile = "linked+file";
constexpr const char* kLinkedDirectory = "linked+dir";
constexpr const char* kNowhere = "no+such+entry";
static_assert(!names::IsNameByte('+'));

// The name under its upper-case, lower-case and one mixed-case spelling, each some kind of entry
// chosen by the mask, the listing saying what each is or not: the first spelling in the lookup's
// order that is a regular file (or a link to one) is found and read, nothing else is ever
// opened, and a name none of whose spellings is a file is not found.
void CheckTypes(std::string_view name, std::string_view mask) {
  if (!names::IsShortName(name)) return;
  const Text upper = linevet::UpperCase(name);
  const Text lower = LowerCase(name);
  Text mixed = lower;
  for (char& c : mixed) {
    c = linevet::UpperCaseByte(c);
    break;
  }
  std::vector<Text> spellings = {upper};
  if (lower != upper) spellings.push_back(lower);
  if (mixed != upper && mixed != lower) spellings.push_back(mixed);

  linevet::testing::InMemoryFileSystem disk("/c");
  disk.SetListingTypesUnknown(!mask.empty() && (mask[0] & 1));
  disk.AddFile(std::string("/c/SUB/") + kLinkedFile, kLinkedFile);
  disk.AddDirectory(std::string("/c/SUB/") + kLinkedDirectory);
  std::string expected;  // what the file found holds
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    const auto kind =
        static_cast<Kind>(i + 1 < mask.size() ? static_cast<unsigned char>(mask[i + 1]) % kKinds
                          : i == 0            ? 1
                                              : 0);
    const std::string path = "/c/SUB/" + spellings[i];
    switch (kind) {
      case Kind::kNone:
        break;
      case Kind::kFile:
        // Marked first: a name that begins as a byte order mark does would lose it as text.
        disk.AddFile(path, "=" + spellings[i]);
        break;
      case Kind::kDirectory:
        disk.AddDirectory(path);
        break;
      case Kind::kFifo:
        disk.AddOther(path);
        break;
      case Kind::kLoop:
        disk.AddLink(path, spellings[i]);
        break;
      case Kind::kDangling:
        disk.AddLink(path, kNowhere);
        break;
      case Kind::kLinkToFile:
        disk.AddLink(path, kLinkedFile);
        break;
      case Kind::kLinkToDirectory:
        disk.AddLink(path, kLinkedDirectory);
        break;
    }
    // Upper, lower, then mixed case is the lookup's order.
    if (expected.empty() && IsFile(kind))
      expected = kind == Kind::kFile ? "=" + spellings[i] : kLinkedFile;
  }
  linevet::ChannelTable channels;
  names::NameLookup names(disk);
  compare::TextFiles files(disk, names, channels);
  const std::string typed = "sub\\" + std::string(name);
  FUZZ_CHECK(files.FirstMatchingFile(typed) == (expected.empty() ? "" : upper));
  if (!expected.empty()) {
    files.OpenInput(typed, 1);
    FUZZ_CHECK(Text(files.Reader(1).NextLine()) == expected);
  }
  for (const std::string& line : disk.AccessLog()) {
    if (line.starts_with("open-read ")) {
      FUZZ_CHECK(disk.Status(line.substr(10)).kind == linevet::platform::FileKind::kRegular);
    }
  }
}

}  // namespace

// Input: a name, then after the first byte 0 a mask that picks the characters a pattern replaces
// and what each spelling of the name is on disk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view::size_type zero = input.find('\0');
  std::string_view name = input.substr(0, zero);
  std::string_view mask = zero == std::string_view::npos ? "" : input.substr(zero + 1);
  if (name.size() > 400) return 0;
  try {
    CheckCanonicalName(name);
    // Kept from input to input, as from procedure to procedure.
    static names::CanonicalNameBuilder builder;
    static names::CanonicalName built;
    CheckBuilder(name, builder, built);
    CheckMatching(name, mask);
    CheckTypes(name, mask);
  } catch (const RunTimeError& error) {
    // The checks above expect no failure for the names they pass on.
    std::fprintf(stderr, "unexpected run-time error %d\n", error.number());
    FUZZ_CHECK(false);
  }
  return 0;
}
