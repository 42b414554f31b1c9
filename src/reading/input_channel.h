// A file open for sequential input on a numbered channel: its bytes as read (read_buffer.h),
// handed out as lines by the line rules (line_reader.h), the significant ones mostly from a
// table of the lines ahead (line_table.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/channel_table.h"
#include "platform/file_system.h"
#include "reading/line_reader.h"
#include "reading/line_table.h"
#include "reading/read_buffer.h"

namespace linevet::reading {

// Rules of a Linux tree, off unless asked for.
struct LineRules {
  // A tab is a blank wherever the rules trim a line or test it for text or a comment.
  bool tabs_are_blanks = false;
  // Each line's number as an editor counts it is kept (EditorLine), for findings that point
  // into the file.
  bool editor_lines = false;
};

class InputChannel : public Channel {
 public:
  // size: the file's size when it was opened; 0 when not known.
  InputChannel(platform::FileSystem& files, platform::FileHandle handle, FileIdentity identity,
               std::uint64_t size, LineRules rules = {});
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

  // The next line, without the line end that ended it; valid until the channel is read or
  // tested again. Raises 62 at the end of the file and 14 when the line does not fit in the text
  // space.
  std::string_view NextLine() {
    table_.Drop();
    return reader_.NextLine(buffer_);
  }
  // Reads on to the next significant line (neither empty nor a comment, "*" first, once its
  // leading and trailing blanks are gone) and returns it trimmed; false at the end of the file.
  // lines counts every line read on the way, the one returned too. The same as AtEnd and
  // NextLine in turn, trimmed.
  bool NextSignificantLine(std::string_view& line, std::int64_t& lines) {
    return NextTabledLine(line, lines) || SignificantLineBeyondTable(line, lines);
  }
  // The last line handed out as an editor and grep -n number it: one more than the LF bytes
  // before its first byte (in a DOS file a lone LF inside a line counts, a lone CR does not). 0
  // unless LineRules::editor_lines; asked before the channel is read or tested again.
  std::int64_t EditorLine() { return reader_.EditorLine(buffer_); }
  // True when the next byte is the physical end or a 0x1A; never changes which byte comes next.
  bool AtEnd() { return buffer_.AtEnd(); }

  // For comparing what two channels hold byte for byte (line_pairs.h). A place between two
  // lines: the bytes read since it are known while no read came between.
  struct Place {
    std::uint64_t fill;
    std::size_t offset;
  };
  Place PlaceBetweenLines() const {
    return buffer_.Position() == buffer_.Count() ? Place{buffer_.Fills() + 1, 0}
                                                 : Place{buffer_.Fills(), buffer_.Position()};
  }
  // False when the bytes read since place are no longer in the buffer.
  bool BytesSince(Place place, std::string_view& bytes) const {
    if (place.fill != buffer_.Fills()) return false;
    bytes = {buffer_.Bytes() + place.offset, buffer_.Position() - place.offset};
    return true;
  }
  // The view lies in the read buffer, so a whole chunk of kMaskBytes loads from its start.
  bool HoldsChunkAt(std::string_view view) const { return buffer_.HoldsChunkAt(view); }
  bool LineEndsKnown() const { return reader_.LineEndsKnown(); }
  bool LinuxFile() const { return reader_.LinuxFile(); }
  bool TabsAreBlanks() const { return tabs_are_blanks_; }
  // The buffered bytes from the next line on, up to the next NUL: lines within them, with their
  // line ends, read as they stand; kMaskBytes more bytes can be loaded past the view's end.
  std::string_view BufferedLinesAhead() {
    const std::size_t nul = buffer_.NextNul();
    return {buffer_.Bytes() + buffer_.Position(), nul - buffer_.Position()};
  }
  // The significant lines tabled ahead, for walking two channels' tables side by side
  // (line_pairs.h): their entries point into Bytes(), which holds kMaskBytes more after any text.
  LineTable::Columns TabledAhead() const { return table_.Ahead(); }
  std::size_t TabledLeft() const { return table_.Left(); }
  const char* Bytes() const { return buffer_.Bytes(); }
  // Hands out the first count of them (count > 0) as NextSignificantLine would, but for the
  // lines, which the caller counts.
  void TakeTabled(std::size_t count) { reader_.HandedOutAt(table_.Take(buffer_, count)); }
  // Once the tabled lines are handed out: tables those after them, the lines between counted,
  // where the buffer holds them and no read is needed; false where the rules must go on.
  bool TableOn(std::int64_t& lines) {
    if (table_.Left() != 0) return true;
    table_.PassTail(buffer_, lines);
    return TableAhead() && table_.Left() != 0;
  }
  // Passes over bytes of BufferedLinesAhead() that are whole lines, lines of them; the reads go
  // on after them.
  void PassOver(std::size_t bytes, std::size_t lines) {
    const std::size_t to = buffer_.Position() + bytes;
    buffer_.MoveTo(to);
    if (table_.PassOver(to, lines)) return;
    table_.Drop();
    table_.StartSmall();
  }

 private:
  bool NextTabledLine(std::string_view& line, std::int64_t& lines) {
    if (!table_.Next(buffer_, line, lines)) return false;
    // Its start is past leading blanks only, and no blank is an LF.
    reader_.HandedOutAt(static_cast<std::size_t>(line.data() - buffer_.Bytes()));
    return true;
  }
  bool SignificantLineBeyondTable(std::string_view& line, std::int64_t& lines);
  // Tables the lines ahead, the next table larger, where the line ends are known and the
  // buffer holds lines before its next NUL; false otherwise. Never reads.
  bool TableAhead() {
    if (!reader_.LineEndsKnown() || !BuildTable()) return false;
    table_.Grow();
    return true;
  }
  // Tables the lines ahead; false when there are none.
  bool BuildTable();

  platform::FileSystem& files_;
  platform::FileHandle handle_;
  bool open_ = true;
  bool tabs_are_blanks_;
  FileIdentity identity_;
  ReadBuffer buffer_;
  LineReader reader_;
  LineTable table_;
};

}  // namespace linevet::reading
