#include "report/physical_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "platform/system_reason.h"

namespace linevet::report {
namespace {

using platform::FsError;

constexpr std::size_t kReadSize = 64 * 1024;

std::size_t Find(std::string_view bytes, char byte, std::size_t from) {
  const void* found =
      from < bytes.size() ? std::memchr(bytes.data() + from, byte, bytes.size() - from) : nullptr;
  return found == nullptr
             ? bytes.size()
             : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
}

std::uint8_t FlawsOf(std::string_view content, LineEnds ends) {
  std::uint8_t flaws = 0;
  if (content.find('\0') != std::string_view::npos) flaws |= kNulByte;
  if (content.find('\r') != std::string_view::npos) flaws |= kLoneCr;
  if (ends == LineEnds::kDos && content.find('\n') != std::string_view::npos) flaws |= kLoneLf;
  if (content.size() > kTextSpaceLineLimit) flaws |= kTooLong;
  return flaws;
}

}  // namespace

LineSearch FindPhysicalLine(std::string_view bytes, std::size_t from, bool at_end, LineEnds& ends,
                            std::size_t& scanned, PhysicalLine& line, std::size_t& next_line) {
  const std::size_t size = bytes.size();
  if (from >= size) {
    if (at_end) return LineSearch::kNoMore;
    scanned = 0;
    return LineSearch::kNeedMore;
  }
  std::size_t p = std::max(scanned, from);
  std::size_t end = size;  // the byte that ends the line
  if (ends == LineEnds::kUndecided) {
    const std::size_t cr = Find(bytes, '\r', p);
    const std::size_t lf = Find(bytes.substr(0, cr), '\n', p);
    if (lf < cr) {
      ends = LineEnds::kLinux;
    } else if (cr < size) {
      ends = LineEnds::kDos;
    }
  }
  std::size_t content_end = size;
  std::size_t next = size;
  if (ends == LineEnds::kLinux) {
    end = Find(bytes, '\n', p);
    if (end < size) {
      content_end = end > from && bytes[end - 1] == '\r' ? end - 1 : end;
      next = end + 1;
    }
  } else if (ends == LineEnds::kDos) {
    // A CR just after an LF is text.
    end = Find(bytes, '\r', p);
    while (end < size && end > from && bytes[end - 1] == '\n') end = Find(bytes, '\r', end + 1);
    if (end < size) {
      if (end + 1 < size) {
        next = end + (bytes[end + 1] == '\n' ? 2 : 1);
      } else if (at_end) {
        next = end + 1;
      } else {
        scanned = end;  // the byte after the CR decides
        return LineSearch::kNeedMore;
      }
      content_end = end;
    }
  }
  if (end == size && !at_end) {
    scanned = size;
    return LineSearch::kNeedMore;
  }
  scanned = 0;
  line.begin = from;
  const std::size_t content = content_end - from;
  line.content = static_cast<std::uint32_t>(std::min<std::size_t>(content, UINT32_MAX));
  line.ending = static_cast<std::uint8_t>(next - content_end);
  line.flaws = FlawsOf(bytes.substr(from, content), ends);
  // A DOS line end without its LF is one patch does not see.
  if (ends == LineEnds::kDos && line.ending == 1) line.flaws |= kLoneCr;
  next_line = next;
  return LineSearch::kFound;
}

bool CountedText(std::string_view content, bool tabs_are_blanks, std::string_view& text) {
  text = TrimmedView(content, tabs_are_blanks);
  return !text.empty() && text.front() != '*';
}

std::string ReadFailure::Reason() const { return platform::SystemReason(error, system_error); }

platform::OpenedForReading OpenOnDisk(platform::FileSystem& files, std::string_view path) {
  platform::OpenedForReading opened;
  platform::DirectoryHandle directory = files.Root();
  // An absolute path (of Linux names) starts at the file system's root.
  if (path.starts_with('/')) {
    const platform::OpenedDirectory root = files.OpenDirectoryAt(directory, "/");
    if (root.error != FsError::kNone) {
      opened.error = root.error;
      opened.system_error = root.system_error;
      return opened;
    }
    directory = root.handle;
    path.remove_prefix(1);
  }
  std::string name;
  while (true) {
    const std::size_t slash = path.find('/');
    name.assign(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    const platform::OpenedDirectory inner = files.OpenDirectoryAt(directory, name);
    if (directory != files.Root()) files.CloseDirectory(directory);
    if (inner.error != FsError::kNone) {
      opened.error = inner.error;
      opened.system_error = inner.system_error;
      return opened;
    }
    directory = inner.handle;
  }
  // The type first: even an open that does not block would release a FIFO's waiting writer.
  const platform::FileStatus status = files.StatusAt(directory, name);
  if (status.error != FsError::kNone) {
    opened.error = status.error;
    opened.system_error = status.system_error;
  } else if (status.kind == platform::FileKind::kMissing) {
    opened.error = FsError::kNotFound;
  } else if (status.kind != platform::FileKind::kRegular) {
    opened.error = FsError::kNotRegular;
    opened.status = status;
  } else {
    opened = files.OpenToReadAt(directory, name);
  }
  if (directory != files.Root()) files.CloseDirectory(directory);
  return opened;
}

ReadFailure ReadWholeFile(platform::FileSystem& files, std::string_view path, std::string& bytes) {
  bytes.clear();
  const platform::OpenedForReading opened = OpenOnDisk(files, path);
  if (opened.error != FsError::kNone) return {opened.error, opened.system_error};
  ReadFailure failure;
  bytes.reserve(static_cast<std::size_t>(opened.status.size));
  while (true) {
    const std::size_t old = bytes.size();
    bytes.resize(old + kReadSize);
    const platform::IoResult read = files.Read(opened.handle, bytes.data() + old, kReadSize);
    bytes.resize(old + read.bytes);
    if (read.error != FsError::kNone) failure = {read.error, read.system_error};
    if (read.error != FsError::kNone || read.bytes == 0) break;
  }
  files.Close(opened.handle);
  return failure;
}

ReadFailure LineStream::Open(std::string_view path) {
  Close();
  path_.assign(path);
  const platform::OpenedForReading opened = OpenOnDisk(files_, path);
  error_ = {opened.error, opened.system_error};
  if (!error_.Failed()) handle_ = opened.handle;
  return error_;
}

void LineStream::Close() {
  if (handle_ >= 0) files_.Close(handle_);
  handle_ = -1;
  buffer_.clear();
  base_ = next_ = 0;
  keep_ = kNothingKept;
  scanned_ = 0;
  at_end_ = false;
  ends_ = LineEnds::kUndecided;
  lines_read_ = 0;
}

bool LineStream::Fill() {
  if (at_end_ || handle_ < 0) return false;
  // Bytes before the line in hand and before what is kept are dropped first.
  const std::uint64_t needed = std::min(keep_, next_);
  const auto drop = static_cast<std::size_t>(needed - base_);
  if (drop > 0 && drop >= buffer_.size() / 2) {
    buffer_.erase(0, drop);
    base_ = needed;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kReadSize);
  const platform::IoResult read = files_.Read(handle_, buffer_.data() + old, kReadSize);
  buffer_.resize(old + read.bytes);
  if (read.error != FsError::kNone) {
    error_ = {read.error, read.system_error};
    at_end_ = true;
    buffer_.resize(old);
    return false;
  }
  // The file ends at its first 0x1A.
  if (const std::size_t mark = buffer_.find('\x1A', old); mark != std::string::npos) {
    buffer_.resize(mark);
    at_end_ = true;
  }
  if (read.bytes == 0) at_end_ = true;
  return true;
}

bool LineStream::Next(PhysicalLine& line) {
  while (true) {
    const auto from = static_cast<std::size_t>(next_ - base_);
    std::size_t next = 0;
    const LineSearch search = FindPhysicalLine(buffer_, from, at_end_, ends_, scanned_, line, next);
    if (search == LineSearch::kFound) {
      line.begin += base_;
      next_ = base_ + next;
      ++lines_read_;
      return true;
    }
    if (search == LineSearch::kNoMore) return false;
    // scanned_ is relative to the buffer, which Fill may shift.
    const std::uint64_t scanned_at = base_ + scanned_;
    if (!Fill() && !at_end_) return false;
    if (error_.Failed()) return false;
    scanned_ = scanned_ == 0 ? 0 : static_cast<std::size_t>(scanned_at - base_);
  }
}

}  // namespace linevet::report
