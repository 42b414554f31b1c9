// One write of the comparison list, as the report channel takes several at once.
#pragma once

#include <string_view>

namespace linevet::report {

enum class LineEnd { kStayOnLine, kEndLine };

struct ListItem {
  std::string_view text;
  LineEnd end = LineEnd::kStayOnLine;
  // A number's field: never moved to a new line by the printer's fit rule, never ends the line.
  bool field = false;
};

}  // namespace linevet::report
