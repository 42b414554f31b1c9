#include "compare/input_channel.h"

#include <utility>

#include "common/run_time_error.h"
#include "failure/critical_condition.h"

namespace linevet::compare {

using platform::FsError;

InputChannel::InputChannel(platform::FileSystem& files, platform::FileHandle handle,
                           FileIdentity identity, Text name)
    : files_(files), handle_(handle), identity_(identity), name_(std::move(name)) {}

InputChannel::~InputChannel() {
  if (open_) files_.Close(handle_);
}

void InputChannel::Close() {
  if (!open_) return;
  open_ = false;
  failure::RaiseIfCritical(files_.Close(handle_));
}

std::optional<char> InputChannel::NextByte() {
  if (at_end_) return std::nullopt;
  if (position_ == count_) {
    platform::IoResult result = files_.Read(handle_, buffer_.data(), buffer_.size());
    if (result.error != FsError::kNone) {
      if (result.error == FsError::kLockConflict) Raise(kPermissionDenied);
      failure::RaiseIfCritical(result.error);
      Raise(kPathFileAccessError);
    }
    if (result.bytes == 0) {
      at_end_ = true;
      return std::nullopt;
    }
    count_ = result.bytes;
    position_ = 0;
  }
  char byte = buffer_[position_++];
  if (byte == '\x1A') {
    --position_;
    at_end_ = true;
    return std::nullopt;
  }
  return byte;
}

Text InputChannel::ReadLine() {
  std::optional<char> byte = NextByte();
  if (!byte) Raise(kInputPastEndOfFile);
  Text line;
  Text work;
  work.reserve(kWorkAreaSize);
  auto join_work = [&] {
    if (line.size() + work.size() > kTextSpaceLineLimit) Raise(kOutOfStringSpace);
    line = Join(line, work);
    work.clear();
  };
  auto keep = [&](char c) {
    work.push_back(c);
    if (work.size() == kWorkAreaSize) join_work();
  };
  bool after_line_feed = false;
  for (; byte; byte = NextByte()) {
    char c = *byte;
    if (c == '\r' && !after_line_feed) {
      if (std::optional<char> next = NextByte(); next && *next != '\n') PushBack();
      break;
    }
    if (c != '\0') keep(c);
    after_line_feed = c == '\n';
  }
  join_work();
  return line;
}

bool InputChannel::AtEnd() {
  if (!NextByte()) return true;
  PushBack();
  return false;
}

}  // namespace linevet::compare
