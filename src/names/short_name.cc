/*
 * Splits a name at its first dot, then tests the length of both parts before looking at their
 * bytes.
 */
#include "names/short_name.h"

namespace linevet::names {
namespace {

// IsNameByte lets separators and wildcards through, since a typed name may hold them; a stored one
// may not.
bool IsStoredNameByte(char c) {
  return IsNameByte(c) && c != '\\' && c != '/' && c != '*' && c != '?';
}

}  // namespace

bool IsShortName(std::string_view name) {
  std::string_view::size_type dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  // A bare trailing dot fails here.
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  if (extension.find('.') != std::string_view::npos) return false;
  for (char c : base) {
    if (!IsStoredNameByte(c)) return false;
  }
  for (char c : extension) {
    if (!IsStoredNameByte(c)) return false;
  }
  return true;
}

}  // namespace linevet::names
