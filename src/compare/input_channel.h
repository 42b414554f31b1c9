// A file open for sequential input on a numbered channel: lines handed out exactly as from
// 512-byte blocks. Each file's line ends are decided by the first CR or LF in it: a CR makes it
// a DOS file (a CR ends a line, a lone LF is text), an LF a Linux one (an LF ends a line, a CR
// just before it is dropped, any other CR is text).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // A line is tested against the text space each time another piece of it is gathered, and at
  // its end; a line this long fails at once, without reading on to its end.
  static constexpr std::size_t kJoinLimit =
      (kTextSpaceLineLimit / kWorkAreaSize + 1) * kWorkAreaSize;

  // size: the file's size when it was opened; 0 when not known.
  InputChannel(platform::FileSystem& files, platform::FileHandle handle, FileIdentity identity,
               std::uint64_t size);
  ~InputChannel() override;
  InputChannel(const InputChannel&) = delete;
  InputChannel& operator=(const InputChannel&) = delete;

  // A run opens a channel per procedure, one at a time: the storage of the last one closed is
  // kept for the next.
  static void* operator new(std::size_t size);
  static void operator delete(void* storage, std::size_t size);

  bool IsOutput() const override { return false; }
  std::optional<FileIdentity> Identity() const override { return identity_; }
  void Close() override;

  // The next line, without the line end that ended it: in place in the read buffer, or in the
  // channel's own copy when it straddles a refill or held a NUL. Valid until the channel is read
  // or tested again. Raises 62 at the end of the file and 14 when the line does not fit in the
  // text space.
  std::string_view NextLine() {
    // The common case, decided inline: a file whose line ends are known, and a line that ends
    // before the buffer's next NUL and needs no read to find the LF after its CR.
    if (line_ends_ != LineEnds::kUndecided && position_ < nul_) {
      const char* const start = buffer_.get() + position_;
      const bool linux_file = line_ends_ == LineEnds::kLinux;
      const auto* end =
          static_cast<const char*>(std::memchr(start, linux_file ? '\n' : '\r', nul_ - position_));
      if (end != nullptr) {
        std::size_t length = static_cast<std::size_t>(end - start);
        const char* next = length <= kTextSpaceLineLimit ? EndInPlace(end, length) : nullptr;
        if (next != nullptr) {
          position_ = static_cast<std::size_t>(next - buffer_.get());
          return {start, length};
        }
      }
    }
    return GatherLine();
  }
  // The same without its leading and trailing blanks.
  std::string_view NextTrimmedLine() {
#if defined(__SSE2__)
    // Most lines are short: one look at 64 bytes finds the ends and blanks of the next few
    // lines at once, without a branch per byte.
    if (line_ends_ != LineEnds::kUndecided) {
      const bool linux_file = line_ends_ == LineEnds::kLinux;
      std::size_t offset = position_ - window_;
      if (position_ < window_ || offset >= kLookAhead || (window_ends_ >> offset) == 0) {
        if (position_ + kLookAhead > count_) return TrimmedView(NextLine());
        window_ = position_;
        offset = 0;
        ByteMasks(buffer_.get() + window_, linux_file ? '\n' : '\r', window_ends_, window_blanks_);
      }
      const char* const start = buffer_.get() + position_;
      const std::uint64_t ends = window_ends_ >> offset;
      const std::uint64_t blanks = window_blanks_ >> offset;
      const auto length = static_cast<std::size_t>(std::countr_zero(ends));
      if (ends != 0 && position_ + length < nul_) {
        std::size_t text_length = length;
        if (const char* next = EndInPlace(start + length, text_length)) {
          position_ = static_cast<std::size_t>(next - buffer_.get());
          // text_length is below 64 here.
          const std::uint64_t text = ~blanks & ((std::uint64_t{1} << text_length) - 1);
          if (text == 0) return {start, 0};
          const auto first = static_cast<std::size_t>(std::countr_zero(text));
          const auto last = static_cast<std::size_t>(64 - std::countl_zero(text));
          return {start + first, last - first};
        }
      }
    }
#endif
    return TrimmedView(NextLine());
  }
  // True when the next byte is the physical end or a 0x1A; never changes which byte comes next.
  bool AtEnd() { return position_ == count_ && !FillBuffer(); }

 private:
  enum class LineEnds : std::uint8_t { kUndecided, kDos, kLinux };

#if defined(__SSE2__)
  static constexpr std::size_t kLookAhead = 64;
  // Bit i of ends set where p[i] is ender, of blanks where it is a blank, for i below 64.
  static void ByteMasks(const char* p, char ender, std::uint64_t& ends, std::uint64_t& blanks) {
    const __m128i wanted_end = _mm_set1_epi8(ender);
    const __m128i blank = _mm_set1_epi8(' ');
    ends = blanks = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const auto end_bits =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted_end)));
      const auto blank_bits =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, blank)));
      ends |= std::uint64_t{end_bits} << (16 * i);
      blanks |= std::uint64_t{blank_bits} << (16 * i);
    }
  }
#endif

  // The line of length bytes that ends at end (a CR, or an LF in a Linux file), once its line end
  // is settled: a Linux file's CR before the LF is dropped from length, and a DOS file's LF after
  // the CR is passed over. The byte after the line end, or nullptr when the line must be gathered
  // (a CR after an LF is text in a DOS file; its LF may be in the next read).
  const char* EndInPlace(const char* end, std::size_t& length) const {
    const char before = length > 0 ? end[-1] : '\0';
    const char* next = end + 1;
    if (line_ends_ == LineEnds::kLinux) {
      if (before == '\r') --length;
    } else if (before == '\n') {
      return nullptr;
    } else if (next < buffer_.get() + count_) {
      if (*next == '\n') ++next;
    } else if (MayReadMore()) {
      return nullptr;
    }
    return next;
  }

  // NextLine for every case: NUL bytes, refills, the first line end, the text space.
  std::string_view GatherLine();

  // Makes the buffer hold an undelivered byte, reading the next block when it is used up; false
  // at the end. The buffer ends before any 0x1A, which ends the file for good.
  bool FillBuffer();
  // Another read could still bring bytes.
  bool MayReadMore() const { return !at_end_ && !before_end_mark_ && !reached_size_; }
  // The first byte in [from, limit) that ends the line, or limit; last is the byte before from
  // in this line (0 at its start or after a NUL). Decides the line ends at the first CR or LF.
  std::size_t FindLineEnd(std::size_t from, std::size_t limit, char last);
  // The first NUL at or after from, or count_.
  std::size_t FindNul(std::size_t from) const;
  void CheckJoinLimit(std::size_t length) const;

  platform::FileSystem& files_;
  platform::FileHandle handle_;
  bool open_ = true;
  FileIdentity identity_;
  LineEnds line_ends_ = LineEnds::kUndecided;
  bool at_end_ = false;
  std::unique_ptr<char[]> buffer_;  // kBufferSize bytes, not cleared: only what was read is used
  std::size_t count_ = 0;           // bytes of the buffer before any 0x1A
  std::size_t position_ = 0;
  std::size_t nul_ = 0;  // the first NUL at or after position_ (when not below it), or count_
  bool before_end_mark_ = false;  // a 0x1A follows the buffer's bytes
  Text line_;                     // a line that could not be handed out in place
#if defined(__SSE2__)
  // Where the buffer's bytes [window_, window_ + kLookAhead) are line ends and blanks; none
  // while window_ is kNoWindow.
  static constexpr std::size_t kNoWindow = SIZE_MAX;
  std::size_t window_ = kNoWindow;
  std::uint64_t window_ends_ = 0;
  std::uint64_t window_blanks_ = 0;
#endif
  std::uint64_t size_;
  std::uint64_t read_ = 0;  // bytes read from the file so far
  // A short read reached the size the file had at the open: the next read would give nothing.
  bool reached_size_ = false;
  // After a failed read: kBlockSize at a time, so a failure comes at the byte it would have.
  bool in_blocks_ = false;
};

}  // namespace linevet::compare
