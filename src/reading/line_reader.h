// The line rules: the lines of a file, each without the line end that ended it. A file's line
// ends are decided by its first CR or LF: a CR makes it a DOS file (a CR ends a line, a lone LF
// is text, and so is a CR right after an LF), an LF a Linux one (an LF ends a line, a CR just
// before it is dropped, any other CR is text). NUL bytes are dropped; a line may run across
// reads; one too long for the text space raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/text.h"
#include "reading/read_buffer.h"

namespace linevet::reading {

class LineReader {
 public:
  // A line is tested against the text space each time another piece of it is gathered, and at
  // its end; a line this long fails at once, without reading on to its end.
  static constexpr std::size_t kWorkAreaSize = 255;
  static constexpr std::size_t kJoinLimit =
      (kTextSpaceLineLimit / kWorkAreaSize + 1) * kWorkAreaSize;

  // The next line of buffer: in place in it, or in the reader's own copy when it runs across a
  // read or held a NUL. Valid until the buffer is read again. Raises 62 at the end of the file
  // and 14 when the line does not fit in the text space.
  std::string_view NextLine(ReadBuffer& buffer) {
    // The common case, decided inline: a file whose line ends are known, and a line that ends
    // before the buffer's next NUL and needs no read to find the LF after its CR.
    const std::size_t position = buffer.Position();
    const std::size_t nul = buffer.KnownNul();
    if (line_ends_ != LineEnds::kUndecided && position < nul) {
      const char* const start = buffer.Bytes() + position;
      const auto* end =
          static_cast<const char*>(std::memchr(start, LinuxFile() ? '\n' : '\r', nul - position));
      if (end != nullptr) {
        std::size_t length = static_cast<std::size_t>(end - start);
        const char* next =
            length <= kTextSpaceLineLimit ? EndInPlace(buffer, end, length) : nullptr;
        if (next != nullptr) {
          line_at_ = position;
          buffer.MoveTo(static_cast<std::size_t>(next - buffer.Bytes()));
          return {start, length};
        }
      }
    }
    return GatherLine(buffer);
  }

  // The last line handed out started at offset of the buffer (when it came from elsewhere than
  // NextLine).
  void HandedOutAt(std::size_t offset) { line_at_ = offset; }
  // The editor's number of the last line handed out (ReadBuffer::EditorLineAt); 0 unless the
  // buffer keeps them. Asked before the buffer is read again.
  std::int64_t EditorLine(ReadBuffer& buffer) const {
    if (!buffer.KeepsEditorLines()) return 0;
    return line_at_ == kGathered ? gathered_line_ : buffer.EditorLineAt(line_at_);
  }

  // Decides the line ends from the buffer's bytes ahead where they hold the file's first CR or
  // LF, as reading the lines up to it would.
  void DecideAhead(const ReadBuffer& buffer) {
    if (line_ends_ == LineEnds::kUndecided) {
      FindLineEnd(buffer.Bytes(), buffer.Position(), buffer.Count(), 0);
    }
  }
  // The line ends are known, and are a Linux file's.
  bool LineEndsKnown() const { return line_ends_ != LineEnds::kUndecided; }
  bool LinuxFile() const { return line_ends_ == LineEnds::kLinux; }

 private:
  enum class LineEnds : std::uint8_t { kUndecided, kDos, kLinux };
  static constexpr std::size_t kGathered = ~std::size_t{0};

  // The line of length bytes that ends at end (a CR, or an LF in a Linux file), once its line end
  // is settled: a Linux file's CR before the LF is dropped from length, and a DOS file's LF after
  // the CR is passed over. The byte after the line end, or nullptr when the line must be gathered
  // (a CR after an LF is text in a DOS file; its LF may be in the next read).
  const char* EndInPlace(const ReadBuffer& buffer, const char* end, std::size_t& length) const {
    const char before = length > 0 ? end[-1] : '\0';
    const char* next = end + 1;
    if (line_ends_ == LineEnds::kLinux) {
      if (before == '\r') --length;
    } else if (before == '\n') {
      return nullptr;
    } else if (next < buffer.Bytes() + buffer.Count()) {
      if (*next == '\n') ++next;
    } else if (buffer.MayReadMore()) {
      return nullptr;
    }
    return next;
  }

  // NextLine for every case: NUL bytes, refills, the first line end, the text space.
  std::string_view GatherLine(ReadBuffer& buffer);
  // The first byte in [from, limit) that ends the line, or limit; last is the byte before from
  // in this line (0 at its start or after a NUL). Decides the line ends at the first CR or LF.
  std::size_t FindLineEnd(const char* bytes, std::size_t from, std::size_t limit, char last);

  LineEnds line_ends_ = LineEnds::kUndecided;
  Text line_;  // a line that could not be handed out in place
  // Where the last line handed out starts in the buffer, or kGathered with its editor's number
  // in gathered_line_, taken before any read it took.
  std::size_t line_at_ = 0;
  std::int64_t gathered_line_ = 0;
};

}  // namespace linevet::reading
