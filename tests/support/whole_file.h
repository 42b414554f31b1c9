// A file's bytes read or written in one go, exactly as they are on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace linevet::testing {

// Empty when the file cannot be read (it is not there yet, for one).
std::string ReadWholeFile(const std::filesystem::path& path);

// Creates or truncates the file; throws when the bytes cannot all be written.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace linevet::testing
