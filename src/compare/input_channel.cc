#include "compare/input_channel.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/run_time_error.h"
#include "failure/file_error.h"

namespace linevet::compare {

using platform::FsError;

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

void*& SpareChannel() {
  static void* spare = nullptr;
  return spare;
}

}  // namespace

void* InputChannel::operator new(std::size_t size) {
  void*& spare = SpareChannel();
  if (spare == nullptr || size != sizeof(InputChannel)) return ::operator new(size);
  return std::exchange(spare, nullptr);
}

void InputChannel::operator delete(void* storage, std::size_t size) {
  void*& spare = SpareChannel();
  if (spare == nullptr && size == sizeof(InputChannel)) {
    spare = storage;
  } else {
    ::operator delete(storage);
  }
}

InputChannel::InputChannel(platform::FileSystem& files, platform::FileHandle handle,
                           FileIdentity identity, std::uint64_t size)
    : files_(files), handle_(handle), identity_(identity), buffer_(TakeBuffer()), size_(size) {}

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
  if (position_ < count_) return true;
  if (!MayReadMore()) {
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
  read_ += result.bytes;
#if defined(__SSE2__)
  window_ = kNoWindow;
#endif
  reached_size_ = result.bytes < asked && size_ > 0 && read_ == size_;
  position_ = 0;
  count_ = result.bytes;
  // The only test for 0x1A and NUL a buffer needs; lines in between are found by their ends.
  if (const void* mark = std::memchr(buffer_.get(), '\x1A', count_)) {
    count_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.get());
    before_end_mark_ = true;
  }
  nul_ = FindNul(0);
  if (count_ == 0) {
    at_end_ = true;
    return false;
  }
  return true;
}

std::size_t InputChannel::FindNul(std::size_t from) const {
  const void* nul = std::memchr(buffer_.get() + from, '\0', count_ - from);
  return nul == nullptr ? count_
                        : static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.get());
}

std::size_t InputChannel::FindLineEnd(std::size_t from, std::size_t limit, char last) {
  const char* const begin = buffer_.get();
  const char* p = begin + from;
  const char* const end = begin + limit;
  auto find = [&](char byte, const char* stop) {
    return static_cast<const char*>(std::memchr(p, byte, static_cast<std::size_t>(stop - p)));
  };
  switch (line_ends_) {
    case LineEnds::kLinux:
      if (const char* lf = find('\n', end)) return static_cast<std::size_t>(lf - begin);
      return limit;
    case LineEnds::kDos:
      // A CR just after an LF is text.
      while (const char* cr = find('\r', end)) {
        const char before = cr == begin + from ? last : cr[-1];
        if (before != '\n') return static_cast<std::size_t>(cr - begin);
        p = cr + 1;
      }
      return limit;
    case LineEnds::kUndecided:
      break;
  }
  // Neither a CR nor an LF came before in the file, so no rule about the byte before applies.
  const char* cr = find('\r', end);
  if (const char* lf = find('\n', cr != nullptr ? cr : end)) {
    line_ends_ = LineEnds::kLinux;
    return static_cast<std::size_t>(lf - begin);
  }
  if (cr == nullptr) return limit;
  line_ends_ = LineEnds::kDos;
  return static_cast<std::size_t>(cr - begin);
}

void InputChannel::CheckJoinLimit(std::size_t length) const {
  if (length >= kJoinLimit) Raise(kOutOfStringSpace);
}

std::string_view InputChannel::GatherLine() {
  if (!FillBuffer()) Raise(kInputPastEndOfFile);
  // The line is [run, position_) of the buffer, after what line_ holds when copied.
  bool copied = false;
  std::size_t run = position_;
  char last = 0;  // the byte before position_ in this line; 0 at its start and after a NUL
  while (true) {
    if (nul_ < position_) nul_ = FindNul(position_);
    const std::size_t end = FindLineEnd(position_, nul_, last);
    if (end < nul_) {
      const char ender = buffer_[end];
      const char before = end > position_ ? buffer_[end - 1] : last;
      std::size_t stop = end;
      position_ = end + 1;
      if (ender == '\n' && before == '\r') {
        // The CR of a CR LF pair in a Linux file: not part of the line.
        if (stop > run) {
          --stop;
        } else {
          line_.pop_back();
        }
      }
      std::string_view line(buffer_.get() + run, stop - run);
      if (copied) {
        line_.append(line);
        line = line_;
      }
      CheckJoinLimit(line.size());
      if (ender == '\r') {
        // An LF right after the CR goes with it; looking for it may take a read.
        if (position_ == count_ && MayReadMore() && !copied) {
          line_.assign(line);
          line = line_;
        }
        if (FillBuffer() && buffer_[position_] == '\n') ++position_;
      }
      if (line.size() > kTextSpaceLineLimit) Raise(kOutOfStringSpace);
      return line;
    }
    // No line end before the next NUL or the buffer's end: what is here is copied.
    if (!copied) line_.clear();
    copied = true;
    line_.append(buffer_.get() + run, nul_ - run);
    CheckJoinLimit(line_.size());
    if (nul_ > position_) last = buffer_[nul_ - 1];
    position_ = nul_;
    if (position_ < count_) {
      ++position_;  // a NUL is dropped
      last = 0;
    }
    run = position_;
    if (position_ == count_ && !FillBuffer()) break;
    run = position_;
  }
  // The end of the file ends the last line.
  if (line_.size() > kTextSpaceLineLimit) Raise(kOutOfStringSpace);
  return line_;
}

}  // namespace linevet::compare
