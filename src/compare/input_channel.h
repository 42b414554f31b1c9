// A file open for sequential input on a numbered channel: lines ended by CR, handed out exactly
// as from 512-byte blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/channel_table.h"
#include "common/text.h"
#include "platform/file_system.h"

namespace linevet::compare {

class InputChannel : public Channel {
 public:
  // The blocks the file's bytes are handed out as, and what is read at a time.
  static constexpr std::size_t kBlockSize = 512;
  static constexpr std::size_t kBufferSize = 64 * 1024;
  static constexpr std::size_t kWorkAreaSize = 255;
  // A line is tested against the text space each time another work area of it is gathered, and
  // at its end; a line this long fails at once, without reading on to its end.
  static constexpr std::size_t kJoinLimit =
      (kTextSpaceLineLimit / kWorkAreaSize + 1) * kWorkAreaSize;

  // size: the file's size when it was opened; 0 when not known.
  InputChannel(platform::FileSystem& files, platform::FileHandle handle, FileIdentity identity,
               std::uint64_t size, Text name);
  ~InputChannel() override;
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

  bool IsOutput() const override { return false; }
  std::optional<FileIdentity> Identity() const override { return identity_; }
  void Close() override;

  // The canonical name it was opened by.
  const Text& Name() const { return name_; }

  // Replaces the text with the next line, without the carriage return that ended it; the text's
  // storage is reused. Raises 62 at the end of the file and 14 when the line does not fit in the
  // text space.
  void ReadLine(Text& line);
  // The same without the line's leading blanks, which still count toward the text space.
  void ReadLineWithoutLeadingBlanks(Text& line);
  // True when the next byte is the physical end or a 0x1A; never changes which byte comes next.
  bool AtEnd() { return !HasByteInBuffer() && AtEndPastBuffer(); }

 private:
  void Gather(Text& line, bool drop_leading_blanks);
  // An undelivered byte other than 0x1A is in the buffer: the common case, decided inline.
  bool HasByteInBuffer() const {
    return !at_end_ && position_ < count_ && buffer_[position_] != '\x1A';
  }
  bool AtEndPastBuffer();
  // Makes the buffer hold an undelivered byte, reading the next block when it is used up; false
  // at the end (a 0x1A left in place is not looked at here).
  bool FillBuffer();
  // The next byte, or none at the end. A 0x1A stays in place and ends the file for good.
  std::optional<char> NextByte();
  // Only ever directly after NextByte delivered a byte, so the byte is still in the buffer.
  void PushBack() { --position_; }

  platform::FileSystem& files_;
  platform::FileHandle handle_;
  bool open_ = true;
  FileIdentity identity_;
  Text name_;
  bool at_end_ = false;
  std::unique_ptr<char[]> buffer_;  // kBufferSize bytes, not cleared: only what was read is used
  std::size_t count_ = 0;
  std::size_t position_ = 0;
  std::uint64_t size_;
  std::uint64_t read_ = 0;  // bytes read from the file so far
  // A short read reached the size the file had at the open: the next read would give nothing.
  bool reached_size_ = false;
  // After a failed read: kBlockSize at a time, so a failure comes at the byte it would have.
  bool in_blocks_ = false;
};

}  // namespace linevet::compare
