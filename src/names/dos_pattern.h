// "*" and "?" matched against an 8.3 name the way the DOS directory search does.
#pragma once

#include <string_view>

namespace linevet::names {

// The name and the extension are matched each on its own. "*" matches the rest of its part and
// whatever follows it in that part of the pattern is ignored; "?" matches one character, or
// nothing at the end of a part. Letters are compared without regard to case.
bool MatchesShortName(std::string_view pattern, std::string_view name);

}  // namespace linevet::names
