// The procedure file's channel and an external file's, read side by side for one comparison:
// whether the lines of a pair are the same, and once pairs in a row were the same bytes on both
// sides, line ends and all, the lines ahead that agree byte for byte, passed over in bulk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "reading/byte_masks.h"
#include "reading/input_channel.h"

namespace linevet::reading {

// Pairs the same bytes in a row before the lines ahead are compared as bytes.
inline constexpr int kSameBytesPairs = 2;

// One walk over two tables side by side (LinePairs::PassOverEqualPairs): the pairs of the count
// ahead on both sides that are the same, up to one that is not or whose procedure line begins
// with lead; how many. Built for AVX2 and without (instructions.h picks).
struct PairWalk {
  LineTable::Columns proc;
  LineTable::Columns file;
  const char* proc_bytes;
  const char* file_bytes;
  std::size_t count;
  char lead;
  bool may_agree;  // both sides end their lines alike
  int wait;        // pairs before those laid out alike may end the walk for the agreeing stretch
  int alike;       // pairs in a row laid out alike, before the walk and after it
  // How far the procedure side's place in its buffer is ahead of the file side's, at the start.
  std::uint32_t apart;
  std::size_t proc_lines = 0;
  std::size_t file_lines = 0;
  bool stretch = false;  // ended for the agreeing stretch
};
using PairWalkFn = std::size_t (*)(PairWalk& walk);
PairWalkFn PairWalkBuilt(bool avx2);

class LinePairs {
 public:
  // Both channels stand at the start of a line.
  LinePairs(InputChannel& proc, InputChannel& file);

  // The trimmed lines just read from each channel are the same. Lines of up to 64 bytes that lie
  // in the read buffers are compared a chunk at a time.
  bool Same(std::string_view proc_line, std::string_view file_line) const {
    if (proc_line.size() == file_line.size() && proc_line.size() <= kMaskBytes &&
        proc_.HoldsChunkAt(proc_line) && file_.HoldsChunkAt(file_line)) {
      return SameShortBytes(proc_line.data(), file_line.data(), proc_line.size());
    }
    return Equal(proc_line, file_line);
  }
  // After a pair that was the same: when it and the pairs before it were the same bytes on both
  // sides, passes over the lines ahead that agree, each of which would have been paired with its
  // copy and found the same, up to one whose text begins with keyword; the lines passed over on
  // each side. Inline up to the look at the lines ahead, as most pairs go no further.
  std::size_t PassOverAgreement(std::string_view keyword) {
    if (pairs_to_wait_ > 0) {
      if (--pairs_to_wait_ == 0) PlaceBoth();
      return 0;
    }
    std::size_t lines = 0;
    if (!SameBytesSincePlaces()) {
      same_bytes_pairs_ = 0;
    } else if (++same_bytes_pairs_ >= kSameBytesPairs) {
      lines = PassOverStretch(keyword);
    }
    PlaceBoth();
    return lines;
  }
  // What PassOverEqualPairs passed over: the pairs' lines on each side, those between them
  // included, then the lines of an agreeing stretch, on both sides.
  struct Passed {
    std::size_t proc_lines = 0;
    std::size_t file_lines = 0;
    std::size_t agreeing = 0;
  };
  // Before the next pair: the pairs tabled ahead on both sides that are the same, walked side by
  // side and handed out at once, up to a pair that differs, a procedure line whose text begins
  // as keyword does, which the line rules then read, or the end of a table that the buffer
  // holds no more lines for. Pairs laid
  // out alike on both sides (as many bytes from the line end before them to their own) count as
  // the same bytes for the agreeing stretch, which then looks itself.
  Passed PassOverEqualPairs(std::string_view keyword) {
    // After walks that took no pair the next few pairs are left to the rules: where every pair
    // differs, a walk would cost each of them for nothing.
    if (pairs_to_skip_ > 0) {
      --pairs_to_skip_;
      return {};
    }
    if (proc_.TabledLeft() == 0 || file_.TabledLeft() == 0) return {};
    return WalkTables(keyword);
  }
  // After a pair that differed.
  void Mismatched() {
    same_bytes_pairs_ = 0;
    PlaceBoth();
  }

 private:
  // The bytes read on each side since the places are the same, line ends and all, and both
  // sides end their lines alike.
  bool SameBytesSincePlaces() const {
    std::string_view proc_bytes;
    std::string_view file_bytes;
    return proc_.BytesSince(proc_place_, proc_bytes) && file_.BytesSince(file_place_, file_bytes) &&
           proc_.LineEndsKnown() && file_.LineEndsKnown() &&
           proc_.LinuxFile() == file_.LinuxFile() && Equal(proc_bytes, file_bytes);
  }
  Passed WalkTables(std::string_view keyword);
  std::size_t PassOverStretch(std::string_view keyword);
  void PlaceBoth() {
    proc_place_ = proc_.PlaceBetweenLines();
    file_place_ = file_.PlaceBetweenLines();
  }

  InputChannel& proc_;
  InputChannel& file_;
  // Where the bytes read since the last pair begin on each side.
  InputChannel::Place proc_place_;
  InputChannel::Place file_place_;
  // Pairs in a row whose bytes were the same on both sides, line ends and all.
  int same_bytes_pairs_ = 0;
  // Pairs let pass before the bytes are looked at again, and how many after the next stretch
  // that comes to little.
  int pairs_to_wait_ = 0;
  int next_wait_ = 0;
  // Pairs left to the rules before the next walk, and how many after the next walk that takes none.
  int pairs_to_skip_ = 0;
  int next_skip_ = 0;
};

}  // namespace linevet::reading
