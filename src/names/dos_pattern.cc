/*
 * Splits pattern and name at the first dot and compares base with base and extension with
 * extension, so "*" alone matches README but not A.PRG.
 */
#include "names/dos_pattern.h"

#include "common/text.h"

namespace linevet::names {
namespace {

bool MatchesPart(std::string_view pattern, std::string_view part) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = UpperCaseByte(pattern[i]);
    if (p == '*') return true;
    if (p == '?') continue;  // one character, or nothing once the part has run out
    if (i >= part.size() || UpperCaseByte(part[i]) != p) return false;
  }
  return i >= part.size();
}

std::string_view BasePart(std::string_view s) { return s.substr(0, s.find('.')); }

std::string_view ExtensionPart(std::string_view s) {
  std::string_view::size_type dot = s.find('.');
  return dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
}

}  // namespace

bool MatchesShortName(std::string_view pattern, std::string_view name) {
  return MatchesPart(BasePart(pattern), BasePart(name)) &&
         MatchesPart(ExtensionPart(pattern), ExtensionPart(name));
}

}  // namespace linevet::names
