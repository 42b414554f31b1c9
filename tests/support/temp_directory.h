// A fresh directory under the system's temporary directory, removed with everything in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace linevet::testing {

class TempDirectory {
 public:
  // The tag goes into the name, so that a directory a killed run left behind says whose it was.
  explicit TempDirectory(std::string_view tag = {}, const std::filesystem::path& parent =
                                                        std::filesystem::temp_directory_path());
  // Gives back write permission first, so that read-only entries go too.
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Creates the directories on the way; throws when the bytes cannot be written.
  void Write(const std::string& name, std::string_view bytes) const;
  // Nothing when the name is not a regular file.
  std::optional<std::string> Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace linevet::testing
