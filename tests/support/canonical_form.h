// A canonical name built as a value, and its completed DOS form: what tests compare.
#pragma once

#include <string_view>

#include "common/text.h"
#include "names/canonical_name.h"
#include "platform/file_system.h"

namespace linevet::testing {

inline names::CanonicalName Canonical(std::string_view name, platform::FileSystem& files) {
  names::CanonicalName canonical;
  names::BuildCanonicalName(name, files, true, canonical);
  return canonical;
}

// "C:\DIR\NAME.EXT"
inline Text FormOf(const names::CanonicalName& name) {
  Text form{name.drive, ':'};
  if (name.components.empty()) return form + "\\";
  for (const Text& component : name.components) form += "\\" + component;
  return form;
}

}  // namespace linevet::testing
