// File names as typed: the canonical-name builder and the existence test's pattern matching.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/channel_table.h"
#include "common/run_time_error.h"
#include "compare/canonical_name.h"
#include "compare/dos_pattern.h"
#include "compare/text_files.h"
#include "fuzz_check.h"
#include "platform/name_lookup.h"
#include "support/in_memory_file_system.h"

namespace {

using linevet::RunTimeError;
using linevet::Text;
namespace compare = linevet::compare;

constexpr std::string_view kBadNameBytes = "\"+,:;<=>[]|";

bool IsWildcard(char c) { return c == '*' || c == '?'; }

// A component as the builder may leave it: an 8.3 name in upper case, wildcards allowed.
bool IsCanonicalComponent(std::string_view component) {
  std::string_view::size_type dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (char c : extension) {
    if (c == '.') return false;
  }
  for (char c : component) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || (c >= 'a' && c <= 'z') || c == '\\' || c == '/') return false;
    if (kBadNameBytes.find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool HoldsWildcard(std::string_view s) {
  for (char c : s) {
    if (IsWildcard(c)) return true;
  }
  return false;
}

Text Lower(std::string_view s) {
  Text lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

void CheckCanonicalName(std::string_view name) {
  linevet::testing::InMemoryFileSystem disk("/c");
  compare::CanonicalName canonical;
  try {
    canonical = compare::BuildCanonicalName(name, disk);
  } catch (const RunTimeError& error) {
    FUZZ_CHECK(error.number() == linevet::kBadFileName ||
               error.number() == linevet::kDeviceUnavailable);
    return;
  }
  const Text form = canonical.Form();
  FUZZ_CHECK(form.size() <= compare::kMaxCanonicalLength);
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
  compare::CanonicalName again = compare::BuildCanonicalName(form, disk);
  FUZZ_CHECK(again.Form() == form);
  FUZZ_CHECK(again.is_pattern == pattern);
  FUZZ_CHECK(compare::BuildCanonicalName(Lower(name), disk).Form() == form);
}

// A name stored in the directory is found by itself, in any letter case, and by patterns that
// put "?" or "*" in place of its characters.
void CheckMatching(std::string_view name, std::string_view mask) {
  FUZZ_CHECK(compare::MatchesShortName("*.*", name) || !linevet::platform::IsShortName(name));
  if (!linevet::platform::IsShortName(name)) return;
  const Text upper = linevet::UpperCase(name);
  FUZZ_CHECK(compare::MatchesShortName(name, name));
  FUZZ_CHECK(compare::MatchesShortName(upper, Lower(name)));
  FUZZ_CHECK(compare::MatchesShortName("*.*", name));

  Text pattern(name);
  for (std::size_t i = 0; i < pattern.size() && i < mask.size(); ++i) {
    if (pattern[i] != '.' && (mask[i] & 1)) pattern[i] = '?';
  }
  FUZZ_CHECK(compare::MatchesShortName(pattern, name));
  Text starred(name);
  if (!mask.empty() && (mask[0] & 2)) {
    // "*" in place of the base's tail matches whatever follows in the base.
    std::string_view::size_type dot = starred.find('.');
    std::size_t cut = std::min<std::size_t>(static_cast<unsigned char>(mask[0]) >> 4,
                                            dot == Text::npos ? starred.size() : dot);
    starred = starred.substr(0, cut) + "*" + (dot == Text::npos ? "" : starred.substr(dot));
    FUZZ_CHECK(compare::MatchesShortName(starred, name));
  }

  linevet::testing::InMemoryFileSystem disk("/c");
  disk.AddFile("/c/" + std::string(name), "x");
  linevet::ChannelTable channels;
  linevet::platform::NameLookup names(disk);
  compare::TextFiles files(disk, names, channels);
  FUZZ_CHECK(files.FirstMatchingFile(name) == upper);
  FUZZ_CHECK(files.FirstMatchingFile(Lower(name)) == upper);
  FUZZ_CHECK(files.FirstMatchingFile(pattern) == upper);
  FUZZ_CHECK(files.FirstMatchingFile("c:\\*.*") == upper);
  // The file is a file, not a directory to search.
  FUZZ_CHECK(files.FirstMatchingFile(std::string(name) + "\\*.*").empty());
  files.OpenInput(name, 1);
  FUZZ_CHECK(files.ReadLine(1) == "x");
}

}  // namespace

// Input: a name, then after the first byte 0 a mask that picks the characters a pattern replaces.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view::size_type zero = input.find('\0');
  std::string_view name = input.substr(0, zero);
  std::string_view mask = zero == std::string_view::npos ? "" : input.substr(zero + 1);
  if (name.size() > 400) return 0;
  try {
    CheckCanonicalName(name);
    CheckMatching(name, mask);
  } catch (const RunTimeError& error) {
    // The checks above expect no failure for the names they pass on.
    std::fprintf(stderr, "unexpected run-time error %d\n", error.number());
    FUZZ_CHECK(false);
  }
  return 0;
}
