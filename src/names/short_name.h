// The DOS rules for a short (8.3) name: which bytes it may hold and its shape.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace linevet::names {

// Bytes no name holds, as typed or as stored, besides those below 0x20. The separators and the
// wildcards are not among them: a typed name is split at the one and may be a pattern by the
// other.
inline constexpr std::string_view kBadNameBytes = "\"+,:;<=>[]|";

// The bytes below 0x80 that no name holds, a bit each: a name is tested a byte at a time for
// every procedure compared and every entry of a directory read.
inline constexpr std::array<std::uint64_t, 2> kBadNameBits = [] {
  std::array<std::uint64_t, 2> bits{~std::uint64_t{0} >> 32, 0};  // those below 0x20
  for (const char c : kBadNameBytes) {
    const auto byte = static_cast<unsigned char>(c);
    bits[byte / 64] |= std::uint64_t{1} << (byte % 64);
  }
  return bits;
}();

// Neither below 0x20 nor one of kBadNameBytes.
inline constexpr bool IsNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || ((kBadNameBits[byte / 64] >> (byte % 64)) & 1) == 0;
}

// True for a name a DOS directory could hold: 1 to 8 name bytes, optionally a "." and 1 to 3
// more; no second ".", no separator ("\" or "/") and no wildcard ("*" or "?"). Letter case
// does not matter.
bool IsShortName(std::string_view name);

}  // namespace linevet::names
