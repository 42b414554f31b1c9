#include "reading/read_buffer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/run_time_error.h"
#include "failure/file_error.h"
#include "reading/kept_storage.h"

namespace linevet::reading {
namespace {

using platform::FsError;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Masks are taken a chunk at a time: the last ones of a full buffer run past its end.
constexpr std::size_t kStorage = ReadBuffer::kBufferSize + kMaskBytes;

}  // namespace

ReadBuffer::ReadBuffer(platform::FileSystem& files, platform::FileHandle handle, std::uint64_t size,
                       bool editor_lines)
    : files_(files),
      handle_(handle),
      bytes_(TakeKeptBuffer(kStorage)),
      editor_lines_(editor_lines),
      size_(size) {
  std::memset(bytes_.get() + kBufferSize, 0, kMaskBytes);
}

ReadBuffer::~ReadBuffer() { GiveBackKeptBuffer(std::move(bytes_), kStorage); }

bool ReadBuffer::Fill() {
  if (position_ < count_) return true;
  if (!MayReadMore()) {
    at_end_ = true;
    return false;
  }
  // Every byte of the buffer is handed out by now: its LFs are before the next buffer's.
  if (editor_lines_) EditorLineAt(count_);
  lf_at_ = 0;
  std::size_t asked = in_blocks_ ? kBlockSize : kBufferSize;
  platform::IoResult result = files_.Read(handle_, bytes_.get(), asked);
  if (result.error != FsError::kNone && !in_blocks_) {
    // Nothing was read: the same place again, as a block.
    in_blocks_ = true;
    asked = kBlockSize;
    result = files_.Read(handle_, bytes_.get(), asked);
  }
  if (result.error != FsError::kNone) {
    Raise(failure::FileError(result.error, failure::FileRequest::kRead));
  }
  const bool first_bytes = read_ == 0;
  read_ += result.bytes;
  ++fills_;
  reached_size_ = result.bytes < asked && size_ > 0 && read_ == size_;
  position_ = 0;
  count_ = result.bytes;
  // A UTF-8 byte order mark, as some editors save it, is no part of the first line.
  if (first_bytes && count_ >= kByteOrderMark.size() &&
      std::string_view(bytes_.get(), kByteOrderMark.size()) == kByteOrderMark) {
    position_ = kByteOrderMark.size();
  }
  // The only test for 0x1A and NUL a buffer needs; lines in between are found by their ends.
  // One pass finds the first of either, the usual case being neither.
  bytes_[count_] = '\0';  // no LF after the bytes: a CR at the end is looked past safely
  const char* const first = strchrnul(bytes_.get(), '\x1A');
  nul_ = static_cast<std::size_t>(first - bytes_.get());
  const void* mark = *first == '\x1A' ? first
                     : nul_ < count_  ? std::memchr(first + 1, '\x1A', count_ - nul_ - 1)
                                      : nullptr;
  if (mark != nullptr) {
    count_ = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes_.get());
    before_end_mark_ = true;
    bytes_[count_] = '\0';
  }
  if (count_ == 0) {
    at_end_ = true;
    return false;
  }
  // Nothing but the byte order mark: the bytes after it, if any, are in the next read.
  if (position_ == count_) return Fill();
  return true;
}

std::int64_t ReadBuffer::EditorLineAt(std::size_t offset) {
  const char* const bytes = bytes_.get();
  if (offset >= lf_at_) {
    lfs_ += std::count(bytes + lf_at_, bytes + offset, '\n');
  } else {
    lfs_ -= std::count(bytes + offset, bytes + lf_at_, '\n');
  }
  lf_at_ = offset;
  return lfs_ + 1;
}

std::size_t ReadBuffer::FindNul(std::size_t from) const {
  const void* nul = std::memchr(bytes_.get() + from, '\0', count_ - from);
  return nul == nullptr ? count_
                        : static_cast<std::size_t>(static_cast<const char*>(nul) - bytes_.get());
}

}  // namespace linevet::reading
