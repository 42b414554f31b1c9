// File descriptors 0 and 1, with standard output gathered into few writes.
#pragma once

#include <string>
#include <string_view>

#include "platform/standard_streams.h"

namespace linevet::platform {

class RealStandardStreams : public StandardStreams {
 public:
  // Takes descriptors 0, 1 and 2 for the run. One that is closed is opened on /dev/null, so that
  // no file, terminal or socket the program opens later can take its number and be read or
  // written as a standard stream; it still counts as closed: a closed standard input is at its
  // end (as /dev/null reads), a closed standard output fails every write, and standard error is
  // never written. Make it before anything else of the platform opens a descriptor.
  RealStandardStreams();
  // Other descriptors stand in for 0 and 1 in tests.
  RealStandardStreams(int input_fd, int output_fd)
      : RealStandardStreams(input_fd, output_fd, false) {}
  ~RealStandardStreams() override;
  RealStandardStreams(const RealStandardStreams&) = delete;
  RealStandardStreams& operator=(const RealStandardStreams&) = delete;

  bool InputRedirected() const override { return input_redirected_; }
  bool OutputRedirected() const override { return output_redirected_; }
  bool OutputIsTerminal() const override { return output_is_terminal_; }
  int ReadInputByte() override;
  bool Write(std::string_view bytes) override;
  bool Flush() override;

  // Gathered bytes go out once this many are waiting, and at a line end when standard output
  // is a terminal, where a person watches it; reading input and Flush write them out too.
  static constexpr std::size_t kBufferSize = 512;

 private:
  RealStandardStreams(int input_fd, int output_fd, bool output_closed);
  bool Failed();

  int input_fd_;
  int output_fd_;
  bool input_redirected_;
  bool output_redirected_;
  bool output_is_terminal_;
  bool output_closed_;
  std::string pending_;
  bool failed_ = false;
};

}  // namespace linevet::platform
