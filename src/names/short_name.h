// The DOS rules for a short (8.3) name: which bytes it may hold and its shape.
#pragma once

#include <string_view>

namespace linevet::names {

// Bytes no name holds, as typed or as stored, besides those below 0x20. The separators and the
// wildcards are not among them: a typed name is split at the one and may be a pattern by the
// other.
inline constexpr std::string_view kBadNameBytes = "\"+,:;<=>[]|";

// Neither below 0x20 nor one of kBadNameBytes.
inline constexpr bool IsNameByte(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && kBadNameBytes.find(c) == std::string_view::npos;
}

// True for a name a DOS directory could hold: 1 to 8 name bytes, optionally a "." and 1 to 3
// more; no second ".", no separator ("\" or "/") and no wildcard ("*" or "?"). Letter case
// does not matter.
bool IsShortName(std::string_view name);

}  // namespace linevet::names
