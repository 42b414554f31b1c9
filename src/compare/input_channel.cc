#include "compare/input_channel.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/run_time_error.h"
#include "failure/file_error.h"

namespace linevet::compare {

using platform::FsError;

// The first CR, NUL or 0x1A in [p, end), or end. Eight bytes at a time: a word holds one of them
// exactly when, after an exclusive or with it in every byte, the word has a zero byte; the lowest
// flagged byte is the first such byte (flags above it may be false).
const char* FindLineStop(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      std::uint64_t flags = has_zero_byte(word) | has_zero_byte(word ^ (kOnes * '\r')) |
                            has_zero_byte(word ^ (kOnes * 0x1A));
      if (flags != 0) return p + std::countr_zero(flags) / 8;
      p += 8;
    }
  }
  while (p != end && *p != '\r' && *p != '\0' && *p != '\x1A') ++p;
  return p;
}

namespace {

// Buffers of closed channels, kept for the next open: a channel per procedure would otherwise
// take its memory from the system and give it back each time.
std::vector<std::unique_ptr<char[]>>& SpareBuffers() {
  static std::vector<std::unique_ptr<char[]>> spare;
  return spare;
}

std::unique_ptr<char[]> TakeBuffer() {
  std::vector<std::unique_ptr<char[]>>& spare = SpareBuffers();
  if (spare.empty()) return std::unique_ptr<char[]>(new char[InputChannel::kBufferSize]);
  std::unique_ptr<char[]> buffer = std::move(spare.back());
  spare.pop_back();
  return buffer;
}

void GiveBack(std::unique_ptr<char[]> buffer) {
  std::vector<std::unique_ptr<char[]>>& spare = SpareBuffers();
  if (buffer && spare.size() < 2) spare.push_back(std::move(buffer));
}

}  // namespace

InputChannel::InputChannel(platform::FileSystem& files, platform::FileHandle handle,
                           FileIdentity identity, std::uint64_t size, Text name)
    : files_(files),
      handle_(handle),
      identity_(identity),
      name_(std::move(name)),
      buffer_(TakeBuffer()),
      size_(size) {}

InputChannel::~InputChannel() {
  if (open_) files_.Close(handle_);
  GiveBack(std::move(buffer_));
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
  if (reached_size_) {
    at_end_ = true;
    return false;
  }
  std::size_t asked = in_blocks_ ? kBlockSize : kBufferSize;
  platform::IoResult result = files_.Read(handle_, buffer_.get(), asked);
  if (result.error != FsError::kNone && !in_blocks_) {
    // Nothing was read: the same place again, as a block.
    in_blocks_ = true;
    asked = kBlockSize;
    result = files_.Read(handle_, buffer_.get(), asked);
  }
  if (result.error != FsError::kNone) {
    Raise(failure::FileError(result.error, failure::FileRequest::kRead));
  }
  if (result.bytes == 0) {
    at_end_ = true;
    return false;
  }
  count_ = result.bytes;
  position_ = 0;
  read_ += result.bytes;
  reached_size_ = result.bytes < asked && size_ > 0 && read_ == size_;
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

void InputChannel::ReadLine(Text& line) { Gather(line, false); }

void InputChannel::ReadLineWithoutLeadingBlanks(Text& line) { Gather(line, true); }

void InputChannel::Gather(Text& line, bool drop_leading_blanks) {
  if (!HasByteInBuffer()) {
    if (!NextByte()) Raise(kInputPastEndOfFile);
    PushBack();
  }
  line.clear();
  std::size_t dropped = 0;  // leading blanks not kept, which still take text space
  bool after_line_feed = false;
  // Plain bytes go into the line a run at a time; only CR, NUL and 0x1A need a decision.
  while (FillBuffer()) {
    const char* run = buffer_.get() + position_;
    const char* const end = buffer_.get() + count_;
    const char* const stop = FindLineStop(run, end);
    if (stop != run) {
      after_line_feed = stop[-1] == '\n';
      position_ += static_cast<std::size_t>(stop - run);
      if (drop_leading_blanks && line.empty()) {
        const char* const first = run;
        while (run != stop && *run == ' ') ++run;
        dropped += static_cast<std::size_t>(run - first);
      }
      line.append(run, stop);
      if (line.size() + dropped >= kJoinLimit) Raise(kOutOfStringSpace);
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
      if (line.size() + dropped >= kJoinLimit) Raise(kOutOfStringSpace);
      continue;
    }
    if (HasByteInBuffer()) {
      if (buffer_[position_] == '\n') ++position_;
    } else if (std::optional<char> next = NextByte(); next && *next != '\n') {
      PushBack();
    }
    break;
  }
  if (line.size() + dropped > kTextSpaceLineLimit) Raise(kOutOfStringSpace);
}

bool InputChannel::AtEndPastBuffer() {
  if (!NextByte()) return true;
  PushBack();
  return false;
}

}  // namespace linevet::compare
