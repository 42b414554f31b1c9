// The program's numbered channels 1 to 255.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace linevet {

// Which file on disk a channel holds, so that the same file is never open for input and output.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class Channel {
 public:
  virtual ~Channel() = default;
  virtual bool IsOutput() const = 0;
  // The disk file behind the channel; none for devices.
  virtual std::optional<FileIdentity> Identity() const = 0;
  // Releases the file or device; may raise RunTimeError (a list file's last buffer).
  virtual void Close() = 0;
};

class ChannelTable {
 public:
  static constexpr int kFirst = 1;
  static constexpr int kLast = 255;

  static bool ValidNumber(int number) { return number >= kFirst && number <= kLast; }

  // Null when the number is invalid or free. Asked several times for each procedure compared.
  Channel* Get(int number) const { return ValidNumber(number) ? slots_[number].get() : nullptr; }
  bool IsBound(int number) const { return Get(number) != nullptr; }
  // Precondition: the number is valid and free.
  void Bind(int number, std::unique_ptr<Channel> channel);
  // The channel is released before its close runs, so a failing close does not leave it bound.
  void Close(int number);
  // Closes every bound channel in turn; the first failing close raises and leaves the rest bound.
  void CloseAll();
  // True when another channel holds this file for output (or, for output, at all).
  bool HoldsFile(const FileIdentity& identity, bool output_only) const;

 private:
  std::array<std::unique_ptr<Channel>, kLast + 1> slots_;
  int highest_bound_ = 0;  // no channel above it was ever bound: the search stops there
};

}  // namespace linevet
