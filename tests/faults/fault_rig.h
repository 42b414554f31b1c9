// Runs the built program in a directory of its own with answers from a file and no controlling
// terminal, and takes stock of the directory's files before and after.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/temp_directory.h"

namespace linevet::testing {

// Name -> checksum of every regular file (FNV-1a over the bytes).
std::map<std::string, std::uint64_t> Checksums(const TempDirectory& directory);

// Working directory, standard input from a file holding the answers, standard output and error
// on pipes; the file size limit is set in the child before exec.
ProgramRun RunBinary(const std::string& directory, std::string_view answers,
                     rlim_t file_size_limit = RLIM_INFINITY,
                     std::chrono::milliseconds limit = kChildDeadline);

// As RunBinary, with standard output written to the file name in the directory (opened for
// appending, as a shell's ">>" does; it must exist) instead of a pipe. Returns the wait status,
// or -1 when the program was killed at the time limit.
int RunBinaryWritingInto(const std::string& directory, std::string_view answers,
                         const std::string& output_name,
                         std::chrono::milliseconds limit = kChildDeadline);

// As RunBinary, with standard output and standard error on the caller's descriptors (kClosed);
// the caller keeps them open and reads them. Returns the wait status, or -1 when the program was
// killed at the time limit.
int RunBinaryOn(const std::string& directory, std::string_view answers, int output_fd, int error_fd,
                std::chrono::milliseconds limit = kChildDeadline);

// True when the bytes are exactly CR LF, the message, " in module LINEVET  at address ",
// hhhh:hhhh and CR LF.
bool IsReportLine(std::string_view bytes, std::string_view message);

// The answers as one input, each followed by CR LF.
std::string Answers(const std::vector<std::string>& answers);

std::uint64_t Checksum(std::string_view bytes);

}  // namespace linevet::testing
