// Finds the upper-case 8.3 components of a name on drive C: on the host file system.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace linevet::platform {

class NameLookup {
 public:
  explicit NameLookup(FileSystem& files);

  // The host path of C:\ followed by the components (upper case, e.g. {"SRC", "INVOICE.PRG"}).
  // Each component that exists is found without regard to letter case, an exact spelling first;
  // names on disk that are not valid 8.3 names never match. A component that is not found is
  // kept as given, so the path names where the file would be.
  std::string HostPath(const std::vector<std::string>& components);

 private:
  FileSystem& files_;
};

}  // namespace linevet::platform
