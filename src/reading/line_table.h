// The significant lines ahead in a read buffer (neither empty nor a comment once trimmed), 4 to
// 128 at a time: found from the masks of the line ends and blanks of 64 bytes at a time, with
// no branch on what a line holds. Lines that need the line rules' special cases are left to the
// rules: the table stops before them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reading/byte_masks.h"
#include "reading/read_buffer.h"

namespace linevet::reading {

class LineTable {
 public:
  // A column for each field of a tabled line, each kColumnSize long.
  enum Column { kText, kLength, kEnd, kOrdinal, kColumns };
  static constexpr std::size_t kColumnSize = 192;
  // The significant lines tabled ahead, from the next one on: each one's trimmed text and
  // length, where its line ends, and the lines read up to it since the table was built, it
  // included (its ordinal); offsets into the buffer's bytes. One pointer for all four columns, so
  // a loop over two tables keeps its registers. handed: the ordinal of the last line handed out,
  // 0 before any.
  struct Columns {
    const std::uint32_t* at;
    std::uint32_t handed;
    std::uint32_t Text(std::size_t i) const { return at[kText * kColumnSize + i]; }
    std::uint32_t Length(std::size_t i) const { return at[kLength * kColumnSize + i]; }
    std::uint32_t End(std::size_t i) const { return at[kEnd * kColumnSize + i]; }
    std::uint32_t Ordinal(std::size_t i) const { return at[kOrdinal * kColumnSize + i]; }
  };

  // The next tabled line, trimmed, with the buffer moved past it; lines counts every line read
  // on the way, the one returned too. False when the table holds no more.
  bool Next(ReadBuffer& buffer, std::string_view& line, std::int64_t& lines) {
    if (next_ == end_) return false;
    const std::uint32_t i = next_++;
    lines += HandOut(buffer, i);
    line = {buffer.Bytes() + columns_[kText][i], columns_[kLength][i]};
    return true;
  }
  // The tabled lines still ahead, for walking two tables side by side (line_pairs.h).
  Columns Ahead() const { return {&columns_[0][next_], handed_}; }
  std::size_t Left() const { return end_ - next_; }
  // Hands out the first count of them (count > 0) at once, the buffer moved past the last;
  // where the last one's text starts.
  std::uint32_t Take(ReadBuffer& buffer, std::size_t count) {
    next_ += static_cast<std::uint32_t>(count);
    HandOut(buffer, next_ - 1);
    return columns_[kText][next_ - 1];
  }
  // Past the lines after the last tabled one that the table covered, none of them significant.
  void PassTail(ReadBuffer& buffer, std::int64_t& lines) {
    if (covered_ == handed_) return;
    lines += covered_ - handed_;
    buffer.MoveTo(tail_next_);
    handed_ = covered_;
  }
  // Passes over lines more lines, none of them handed out yet, to the line that starts at offset
  // to: true where the table covers them, and it goes on from there.
  bool PassOver(std::size_t to, std::size_t lines) {
    if (lines > covered_ - handed_) return false;
    while (next_ < end_ && columns_[kEnd][next_] < to) ++next_;
    handed_ += static_cast<std::uint32_t>(lines);
    return true;
  }
  // Forgets the lines tabled; a read of the buffer must come only once they are handed out.
  void Drop() { next_ = end_ = covered_ = handed_ = 0; }
  // Tables four times as many lines next time, up to kSize: a file read a few lines at a time
  // from its start is mostly read so to its end (two times: on 3,000 short files 3 % more work).
  void Grow() { wanted_ = std::min(wanted_ * 4, kSize); }
  // A few lines next time: what follows a stretch passed over in bulk is mostly read a few
  // lines at a time.
  void StartSmall() { wanted_ = kFirstWanted; }

  // Tables the lines from the buffer's position on that lie wholly before its next NUL and need
  // none of the rules' special cases, with classify giving the masks; false when there are none.
  using Builder = bool (*)(LineTable& table, ReadBuffer& buffer, ClassifyLinesFn classify);
  // The builder for a file's line ends, built for processors with or without the bit
  // instructions (the dispatch in instructions.h picks).
  static Builder BuilderFor(bool linux_file, bool bit_instructions);

 private:
  // Significant lines wanted in a table; a table is built a chunk of the masks at a time, so
  // it can hold those of one chunk more.
  static constexpr std::uint32_t kSize = 128;
  static constexpr std::uint32_t kFirstWanted = 4;
  static_assert(kColumnSize >= kSize + kMaskBytes);
  static constexpr std::size_t kMaskChunks = 64;
  struct Build;
  // Classifies the chunks from offset on, as many as masks_ holds, up to limit, with no line
  // end at or past ends_limit; cr_before: a CR is the byte before offset.
  void ClassifyFrom(const ReadBuffer& buffer, ClassifyLinesFn classify, bool linux_file,
                    std::size_t offset, std::size_t limit, std::size_t ends_limit,
                    std::uint64_t cr_before);
  // Moves the buffer past line i; the lines read up to it since the last one handed out.
  std::uint32_t HandOut(ReadBuffer& buffer, std::uint32_t i) {
    const std::uint32_t end = columns_[kEnd][i];
    // A DOS file's CR is followed by its LF but where it stands alone.
    buffer.MoveTo(end + 1 + (crlf_ & (buffer.Bytes()[end + 1] == '\n')));
    const std::uint32_t lines = columns_[kOrdinal][i] - handed_;
    handed_ = columns_[kOrdinal][i];
    return lines;
  }

  // Lines [next_, end_) follow the buffer's position.
  std::uint32_t next_ = 0;
  std::uint32_t end_ = 0;
  // The lines the table covers, significant or not, and where the line after them starts.
  std::uint32_t covered_ = 0;
  std::uint32_t handed_ = 0;
  std::uint32_t tail_next_ = 0;
  std::uint32_t wanted_ = kFirstWanted;  // significant lines a table is built for
  bool crlf_ = false;                    // a DOS file's lines
  std::uint32_t columns_[kColumns][kColumnSize];
  // The masks of the buffer's chunks [masks_at_, masks_at_ + masks_count_ * kMaskBytes) as its
  // read masks_fill_ held them, with no line end at or past masks_ends_limit_, and whether a CR
  // is the byte before them.
  std::uint64_t masks_fill_ = 0;
  std::size_t masks_at_ = 0;
  std::size_t masks_count_ = 0;
  std::size_t masks_ends_limit_ = 0;
  std::uint64_t masks_cr_before_ = 0;
  LineMasks masks_[kMaskChunks];
};

}  // namespace linevet::reading
