// Runs the built program in a scratch directory with answers from a file and no controlling
// terminal, and takes stock of the directory's files before and after.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linevet::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view tag);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::optional<std::string> Read(const std::string& name) const;
  // Name -> checksum of every regular file (FNV-1a over the bytes).
  std::map<std::string, std::uint64_t> Checksums() const;

 private:
  std::filesystem::path path_;
};

struct ProgramRun {
  bool finished = false;  // false: killed at the time limit
  int status = 0;         // as waitpid gives it
  std::string output;     // standard output
  std::string errors;     // standard error
};

// setsid, working directory, standard input from the answers (through a file), standard output
// and error on pipes; the file size limit is set in the child before exec.
ProgramRun RunBinary(const std::filesystem::path& directory, std::string_view answers,
                     rlim_t file_size_limit = RLIM_INFINITY,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// As RunBinary, with standard output written to the file name in the directory (opened for
// appending, as a shell's ">>" does; it must exist) instead of a pipe. Returns the wait status,
// or -1 when the program was killed at the time limit.
int RunBinaryWritingInto(const std::filesystem::path& directory, std::string_view answers,
                         const std::string& output_name,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

// True when the bytes are exactly CR LF, the message, " in module LINEVET  at address ",
// hhhh:hhhh and CR LF.
bool IsReportLine(std::string_view bytes, std::string_view message);

// The answers as one input, each followed by CR LF.
std::string Answers(const std::vector<std::string>& answers);

std::uint64_t Checksum(std::string_view bytes);

}  // namespace linevet::testing
