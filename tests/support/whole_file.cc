/*
 * Copies whole files between disk and strings through binary streams, which leave newlines
 * untranslated.
 */
#include "support/whole_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace linevet::testing {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so an error that appears only then still sets the state tested
  // next.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace linevet::testing
