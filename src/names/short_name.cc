#include "names/short_name.h"

#include <array>

namespace linevet::names {
namespace {

// The bytes a stored name holds: a name byte, and neither a separator nor a wildcard. A table, as
// every entry of a directory read is tested.
constexpr std::array<bool, 256> kStoredNameBytes = [] {
  std::array<bool, 256> stored{};
  for (std::size_t byte = 0; byte < stored.size(); ++byte) {
    const char c = static_cast<char>(byte);
    stored[byte] = IsNameByte(c) && c != '\\' && c != '/' && c != '*' && c != '?';
  }
  return stored;
}();

}  // namespace

bool IsShortName(std::string_view name) {
  if (name.size() > 12) return false;  // 8 + "." + 3
  bool stored = true;
  std::size_t dots = 0;
  std::size_t dot = name.size();
  for (std::size_t i = 0; i < name.size(); ++i) {
    stored &= kStoredNameBytes[static_cast<unsigned char>(name[i])];
    if (name[i] == '.') {
      ++dots;
      dot = i;
    }
  }
  if (!stored || dots > 1 || dot == 0 || dot > 8) return false;
  const std::size_t extension = dots == 0 ? 0 : name.size() - dot - 1;
  return dots == 0 || (extension >= 1 && extension <= 3);
}

}  // namespace linevet::names
