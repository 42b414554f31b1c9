#include "compare/input_channel.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "common/run_time_error.h"
#include "failure/critical_condition.h"

namespace linevet::compare {

using platform::FsError;

// The first CR, NUL or 0x1A in [p, end), or end. Eight bytes at a time: a word holds one of them
// exactly when, after an exclusive or with it in every byte, the word has a zero byte.
const char* FindLineStop(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (has_zero_byte(word) | has_zero_byte(word ^ (kOnes * '\r')) |
        has_zero_byte(word ^ (kOnes * 0x1A))) {
      break;
    }
    p += 8;
  }
  while (p != end && *p != '\r' && *p != '\0' && *p != '\x1A') ++p;
  return p;
}

InputChannel::InputChannel(platform::FileSystem& files, platform::FileHandle handle,
                           FileIdentity identity, Text name)
    : files_(files), handle_(handle), identity_(identity), name_(std::move(name)) {}

InputChannel::~InputChannel() {
  if (open_) files_.Close(handle_);
}

void InputChannel::Close() {
  if (!open_) return;
  open_ = false;
  // Nothing was written through it, so nothing is lost when its close fails.
  files_.Close(handle_);
}

bool InputChannel::FillBuffer() {
  if (at_end_) return false;
  if (position_ < count_) return true;
  platform::IoResult result = files_.Read(handle_, buffer_.data(), buffer_.size());
  if (result.error != FsError::kNone) {
    if (result.error == FsError::kLockConflict) Raise(kPermissionDenied);
    failure::RaiseIfCritical(result.error);
    Raise(kPathFileAccessError);
  }
  if (result.bytes == 0) {
    at_end_ = true;
    return false;
  }
  count_ = result.bytes;
  position_ = 0;
  return true;
}

std::optional<char> InputChannel::NextByte() {
  if (!FillBuffer()) return std::nullopt;
  char byte = buffer_[position_++];
  if (byte == '\x1A') {
    --position_;
    at_end_ = true;
    return std::nullopt;
  }
  return byte;
}

void InputChannel::ReadLine(Text& line) {
  if (!NextByte()) Raise(kInputPastEndOfFile);
  PushBack();
  line.clear();
  bool after_line_feed = false;
  // Plain bytes go into the line a run at a time; only CR, NUL and 0x1A need a decision.
  while (FillBuffer()) {
    const char* const run = buffer_.data() + position_;
    const char* const end = buffer_.data() + count_;
    const char* const stop = FindLineStop(run, end);
    if (stop != run) {
      line.append(run, stop);
      after_line_feed = stop[-1] == '\n';
      position_ += static_cast<std::size_t>(stop - run);
      if (line.size() >= kJoinLimit) Raise(kOutOfStringSpace);
    }
    if (stop == end) continue;
    if (*stop == '\x1A') {
      at_end_ = true;  // the byte stays in place
      break;
    }
    ++position_;
    if (*stop == '\0') {
      after_line_feed = false;
      continue;
    }
    if (after_line_feed) {
      line.push_back('\r');
      after_line_feed = false;
      if (line.size() >= kJoinLimit) Raise(kOutOfStringSpace);
      continue;
    }
    if (std::optional<char> next = NextByte(); next && *next != '\n') PushBack();
    break;
  }
  if (line.size() > kTextSpaceLineLimit) Raise(kOutOfStringSpace);
}

bool InputChannel::AtEnd() {
  if (!NextByte()) return true;
  PushBack();
  return false;
}

}  // namespace linevet::compare
