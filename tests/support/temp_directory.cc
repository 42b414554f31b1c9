/*
 * Makes a uniquely named directory, writes and reads test files by name relative to it, and
 * deletes the tree on destruction.
 */
#include "support/temp_directory.h"

#include <stdlib.h>

#include <stdexcept>

#include "support/whole_file.h"

namespace linevet::testing {

namespace fs = std::filesystem;

TempDirectory::TempDirectory(std::string_view tag, const fs::path& parent) {
  std::string name = "linevet-";
  if (!tag.empty()) name += std::string(tag) + "-";
  // mkdtemp replaces the six X's in place, hence the mutable string; tag "a" gives
  // linevet-a-XXXXXX.
  std::string pattern = (parent / (name + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory like " + pattern);
  }
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // The root comes first, since the walk below cannot list a directory its owner may not read.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    // Setting permissions follows links, so a symlink here could change a file outside the tree.
    if (entry.is_symlink(ignored)) continue;
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void TempDirectory::Write(const std::string& name, std::string_view bytes) const {
  fs::create_directories(fs::path(*this / name).parent_path());
  WriteWholeFile(*this / name, bytes);
}

std::optional<std::string> TempDirectory::Read(const std::string& name) const {
  if (!fs::is_regular_file(*this / name)) return std::nullopt;
  return ReadWholeFile(*this / name);
}

}  // namespace linevet::testing
