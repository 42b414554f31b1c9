// The lines of a file as the comparison reads them, with the bytes that end each one, so that a
// patch can name every line by its number and carry its bytes. The first CR or LF decides the
// line ends: a DOS file's lines end at a CR (an LF after it goes with it), a Linux file's at an LF
// (a CR before it goes with it); the file ends at its first 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace linevet::report {

enum class LineEnds : std::uint8_t { kUndecided, kDos, kLinux };

// What no patch can carry exactly: a byte patch reads another way than the comparison does.
enum LineFlaw : std::uint8_t {
  kLoneCr = 1,   // a CR that ends no line, or ends one without an LF
  kLoneLf = 2,   // an LF inside a DOS file's line
  kNulByte = 4,  // dropped by the comparison, kept by patch
  kTooLong = 8,  // beyond the text space
};

struct PhysicalLine {
  std::uint64_t begin = 0;    // from the start of the bytes it was found in
  std::uint32_t content = 0;  // bytes before its line end (a longer line is kTooLong)
  std::uint8_t ending = 0;    // bytes of its line end: none for a last line without one
  std::uint8_t flaws = 0;
  std::size_t Length() const { return std::size_t{content} + ending; }
};

// Finds the line that starts at from in bytes, and where the next one starts. With more to come
// (at_end false), a line whose end is not yet in bytes is not found, and scanned keeps how far
// the search got for the next call (0 before a line's first call). ends is decided at the
// file's first CR or LF.
enum class LineSearch { kFound, kNeedMore, kNoMore };
LineSearch FindPhysicalLine(std::string_view bytes, std::size_t from, bool at_end, LineEnds& ends,
                            std::size_t& scanned, PhysicalLine& line, std::size_t& next);

// The trimmed text of a line that counts (neither blank nor a comment), or false.
bool CountedText(std::string_view content, bool tabs_are_blanks, std::string_view& text);

// Why a file could not be opened or read.
struct ReadFailure {
  platform::FsError error = platform::FsError::kNone;
  int system_error = 0;  // the system's error number behind error, when it gave one
  bool Failed() const { return error != platform::FsError::kNone; }
  // The system's words for it, from the one table of reasons.
  std::string Reason() const;
};

// A file of drive C: read line after line from its start, holding only the bytes from what the
// caller keeps on.
class LineStream {
 public:
  explicit LineStream(platform::FileSystem& files) : files_(files) {}
  ~LineStream() { Close(); }
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  // path: from C:\ as on disk, "/"-separated.
  ReadFailure Open(std::string_view path);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }
  const std::string& Path() const { return path_; }
  // The next line; false at the end or after a failed read (error() says which).
  bool Next(PhysicalLine& line);
  const ReadFailure& Error() const { return error_; }
  std::int64_t LinesRead() const { return lines_read_; }
  LineEnds Ends() const { return ends_; }
  // Bytes from the next line on stay readable until Release.
  void KeepFromHere() { keep_ = next_; }
  void Release() { keep_ = kNothingKept; }
  std::string_view Bytes(std::uint64_t begin, std::size_t length) const {
    return {buffer_.data() + (begin - base_), length};
  }

 private:
  static constexpr std::uint64_t kNothingKept = ~std::uint64_t{0};
  bool Fill();

  platform::FileSystem& files_;
  platform::FileHandle handle_ = -1;
  std::string path_;
  ReadFailure error_;
  std::string buffer_;  // the file's bytes from base_ on
  std::uint64_t base_ = 0;
  std::uint64_t next_ = 0;  // where the next line starts
  std::uint64_t keep_ = kNothingKept;
  std::size_t scanned_ = 0;
  bool at_end_ = false;
  LineEnds ends_ = LineEnds::kUndecided;
  std::int64_t lines_read_ = 0;
};

// Opens a file by its path from C:\ as on disk: each directory held while the next name is
// opened in it, never a path handed to the system. What is no regular file is never opened (a
// FIFO's waiting writer stays waiting, a device is not touched): kNotRegular.
platform::OpenedForReading OpenOnDisk(platform::FileSystem& files, std::string_view path);

// A whole file's bytes.
ReadFailure ReadWholeFile(platform::FileSystem& files, std::string_view path, std::string& bytes);

}  // namespace linevet::report
