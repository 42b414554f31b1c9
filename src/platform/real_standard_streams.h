// File descriptors 0 and 1, with standard output gathered into few writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace linevet::platform {

class RealStandardStreams : public StandardStreams {
 public:
  // Takes descriptors 0, 1 and 2 for the run. One that is closed is opened on /dev/null, so that
  // no file, terminal or socket the program opens later can take its number and be read or
  // written as a standard stream; it still counts as closed: a closed standard input is at its
  // end (as /dev/null reads), a closed standard output fails every write, and a closed standard
  // error is never written. Make it before anything else of the platform opens a descriptor.
  RealStandardStreams();
  // Other descriptors stand in for 0 and 1 (and 2, when given) in tests.
  RealStandardStreams(int input_fd, int output_fd, int error_fd = -1)
      : RealStandardStreams(input_fd, output_fd, error_fd, 0) {}
  ~RealStandardStreams() override;
  RealStandardStreams(const RealStandardStreams&) = delete;
  RealStandardStreams& operator=(const RealStandardStreams&) = delete;

  bool InputRedirected() const override { return input_redirected_; }
  bool OutputRedirected() const override { return output_redirected_; }
  bool OutputIsTerminal() const override { return output_is_terminal_; }
  int ReadInputByte() override;
  bool Write(std::string_view bytes) override;
  bool Flush() override;
  void WriteErrorLine(std::string_view line) override;

  // Gathered bytes go out once this many are waiting, and at a line end when standard output
  // is a terminal, where a person watches it; reading input and Flush write them out too.
  static constexpr std::size_t kBufferSize = 512;

 private:
  // closed: a bit for each of 0, 1 and 2 that was closed at start-up.
  RealStandardStreams(int input_fd, int output_fd, int error_fd, unsigned closed);
  bool Failed();
  // Write where the bytes fill the buffer or a terminal shows them.
  [[gnu::noinline]] bool WriteOn(std::string_view bytes);
  // Adds bytes that fit in what is left of pending_.
  void Gather(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(pending_.data() + count_, bytes.data(), bytes.size());
    count_ += bytes.size();
  }

  int input_fd_;
  int output_fd_;
  int error_fd_;  // -1: standard error is not written
  bool input_redirected_;
  bool output_redirected_;
  bool output_is_terminal_;
  bool output_closed_;
  std::array<char, kBufferSize> pending_{};
  std::size_t count_ = 0;  // bytes of pending_ waiting
  bool failed_ = false;
};

}  // namespace linevet::platform
