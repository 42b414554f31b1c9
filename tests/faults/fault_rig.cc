#include "fault_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace linevet::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(std::string_view tag) {
  path_ = fs::temp_directory_path() /
          ("linevet-faults-" + std::to_string(getpid()) + "-" + std::string(tag));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Give back write permission first, so that read-only entries go too.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
  fs::remove(path_.string() + ".in", ignored);
}

void ScratchDirectory::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::optional<std::string> ScratchDirectory::Read(const std::string& name) const {
  if (!fs::is_regular_file(path_ / name)) return std::nullopt;
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::map<std::string, std::uint64_t> ScratchDirectory::Checksums() const {
  std::map<std::string, std::uint64_t> sums;
  for (const auto& entry : fs::directory_iterator(path_)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    sums[name] = Checksum(*Read(name));
  }
  return sums;
}

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

ProgramRun RunBinary(const fs::path& directory, std::string_view answers, rlim_t file_size_limit,
                     std::chrono::milliseconds limit) {
  const std::string input_path = directory.string() + ".in";
  {
    std::ofstream in(input_path, std::ios::binary);
    in.write(answers.data(), static_cast<std::streamsize>(answers.size()));
  }
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    setsid();
    int input = open(input_path.c_str(), O_RDONLY);
    if (input < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(input, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    rlimit size{file_size_limit, file_size_limit};
    if (file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(126);
    execl(LINEVET_BINARY, "linevet", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_pipes = 2;
  while (open_pipes > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? run.output : run.errors).append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  run.finished = open_pipes == 0;
  if (!run.finished) kill(child, SIGKILL);
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  waitpid(child, &run.status, 0);
  return run;
}

int RunBinaryWritingInto(const fs::path& directory, std::string_view answers,
                         const std::string& output_name, std::chrono::milliseconds limit) {
  const std::string input_path = directory.string() + ".in";
  {
    std::ofstream in(input_path, std::ios::binary);
    in.write(answers.data(), static_cast<std::streamsize>(answers.size()));
  }
  const std::string output_path = (directory / output_name).string();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    setsid();
    int input = open(input_path.c_str(), O_RDONLY);
    int output = open(output_path.c_str(), O_WRONLY | O_APPEND);
    int errors = open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0 || errors < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(input, 0);
    dup2(output, 1);
    dup2(errors, 2);
    execl(LINEVET_BINARY, "linevet", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    usleep(2000);
  }
  return status;
}

bool IsReportLine(std::string_view bytes, std::string_view message) {
  static const std::regex kAddress(" in module LINEVET  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  if (!bytes.starts_with("\r\n")) return false;
  bytes.remove_prefix(2);
  if (!bytes.starts_with(message)) return false;
  bytes.remove_prefix(message.size());
  return std::regex_match(bytes.begin(), bytes.end(), kAddress);
}

std::string Answers(const std::vector<std::string>& answers) {
  std::string input;
  for (const std::string& answer : answers) input += answer + "\r\n";
  return input;
}

}  // namespace linevet::testing
