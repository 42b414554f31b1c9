#include "reading/line_pairs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "reading/instructions.h"
#include "reading/kernel_targets.h"

#if defined(LINEVET_BIT_INSTRUCTIONS)
#include <immintrin.h>
#endif

namespace linevet::reading {
namespace {

// A stretch of fewer lines than kShortStretch did not pay for the look, and the next look waits.
constexpr std::size_t kShortStretch = 8;
constexpr int kFirstWait = 16;
constexpr int kLongestWait = 4096;
constexpr int kLongestSkip = 15;

#if defined(LINEVET_BIT_INSTRUCTIONS)
#define LINEVET_PAIR_WALK_WIDE "avx2," LINEVET_BIT_INSTRUCTIONS
// SameShortBytes with the 32-byte vectors of AVX2: half the instructions.
[[gnu::target(LINEVET_PAIR_WALK_WIDE)]] inline bool SameShortBytesWide(const char* proc,
                                                                       const char* file,
                                                                       std::size_t size) {
  const auto* p = reinterpret_cast<const __m256i*>(proc);
  const auto* f = reinterpret_cast<const __m256i*>(file);
  const auto low = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(p), _mm256_loadu_si256(f))));
  const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_loadu_si256(p + 1), _mm256_loadu_si256(f + 1))));
  return _bzhi_u64(~(low | std::uint64_t{high} << 32), static_cast<unsigned>(size)) == 0;
}
#endif

template <bool kWide>
std::size_t Walk(PairWalk& walk) {
  // Copies, as memcmp might otherwise have changed them for all the compiler knows.
  const LineTable::Columns p = walk.proc;
  const LineTable::Columns f = walk.file;
  const char* const proc_bytes = walk.proc_bytes;
  const char* const file_bytes = walk.file_bytes;
  const std::size_t count = walk.count;
  const char lead = walk.lead;
  // The agreeing stretch is looked for from this pair on, where both sides end their lines alike.
  const std::size_t stretch_from =
      walk.may_agree ? static_cast<std::size_t>(std::max(walk.wait, 0)) : count;
  int alike = walk.alike;
  // How far the procedure side's line end is ahead of the file side's, at the pair before: the
  // same from pair to pair where the bytes between are as many.
  std::uint32_t apart_before = walk.apart;
  std::size_t i = 0;
  for (; i < count; ++i) {
    const std::uint32_t length = p.Length(i);
    const char* const proc_text = proc_bytes + p.Text(i);
    const char* const file_text = file_bytes + f.Text(i);
    if (*proc_text == lead || length != f.Length(i)) break;
    bool same;
    if (length > kMaskBytes) {
      same = std::memcmp(proc_text, file_text, length) == 0;
    } else {
#if defined(LINEVET_BIT_INSTRUCTIONS)
      if constexpr (kWide) {
        same = SameShortBytesWide(proc_text, file_text, length);
      } else
#endif
      {
        same = SameShortBytes(proc_text, file_text, length);
      }
    }
    if (!same) break;
    // Without a branch: on files laid out each on its own it comes out either way in no order.
    const std::uint32_t apart = p.End(i) - f.End(i);
    const int laid_out_alike = static_cast<int>(apart == apart_before);
    apart_before = apart;
    alike = (alike + 1) & -laid_out_alike;
    // Rare on files laid out each on its own; on joined ones the walk waits a while in a row.
    if (alike >= kSameBytesPairs) [[unlikely]] {
      if (i >= stretch_from) {
        ++i;
        walk.stretch = true;
        break;
      }
    }
  }
  walk.alike = alike;
  if (i > 0) {
    walk.proc_lines = p.Ordinal(i - 1) - p.handed;
    walk.file_lines = f.Ordinal(i - 1) - f.handed;
  }
  return i;
}

[[gnu::flatten]] std::size_t WalkPlain(PairWalk& walk) { return Walk<false>(walk); }
#if defined(LINEVET_BIT_INSTRUCTIONS)
[[gnu::target(LINEVET_PAIR_WALK_WIDE), gnu::flatten]] std::size_t WalkWide(PairWalk& walk) {
  return Walk<true>(walk);
}
#endif

}  // namespace

PairWalkFn PairWalkBuilt(bool avx2) {
#if defined(LINEVET_BIT_INSTRUCTIONS)
  if (avx2) return WalkWide;
#endif
  (void)avx2;
  return WalkPlain;
}

LinePairs::LinePairs(InputChannel& proc, InputChannel& file) : proc_(proc), file_(file) {
  PlaceBoth();
}

LinePairs::Passed LinePairs::WalkTables(std::string_view keyword) {
  Passed passed;
  std::int64_t proc_tail = 0;
  std::int64_t file_tail = 0;
  while (true) {
    const std::size_t count = std::min(proc_.TabledLeft(), file_.TabledLeft());
    // Set field by field: an aggregate's initialiser had its bytes cleared first, every walk.
    PairWalk walk;
    walk.proc = proc_.TabledAhead();
    walk.file = file_.TabledAhead();
    walk.proc_bytes = proc_.Bytes();
    walk.file_bytes = file_.Bytes();
    walk.count = count;
    walk.lead = keyword.front();
    walk.may_agree = proc_.LinuxFile() == file_.LinuxFile();
    walk.wait = pairs_to_wait_;
    walk.alike = same_bytes_pairs_;
    walk.apart = static_cast<std::uint32_t>(proc_.PlaceBetweenLines().offset -
                                            file_.PlaceBetweenLines().offset);
    const std::size_t pairs = ActiveKernels().pair_walk(walk);
    if (pairs == 0) {
      if (passed.proc_lines != 0) break;
      pairs_to_skip_ = next_skip_ = std::min(2 * next_skip_ + 1, kLongestSkip);
      return passed;
    }
    next_skip_ = 0;
    proc_.TakeTabled(pairs);
    file_.TakeTabled(pairs);
    passed.proc_lines += walk.proc_lines;
    passed.file_lines += walk.file_lines;
    pairs_to_wait_ = std::max(0, pairs_to_wait_ - static_cast<int>(pairs));
    same_bytes_pairs_ = walk.alike;
    if (walk.stretch) {
      passed.agreeing = PassOverStretch(keyword);
      break;
    }
    // Where a table ran out with every pair the same, the walk goes on with the next one.
    if (pairs < count || !proc_.TableOn(proc_tail) || !file_.TableOn(file_tail)) break;
  }
  passed.proc_lines += static_cast<std::size_t>(proc_tail);
  passed.file_lines += static_cast<std::size_t>(file_tail);
  PlaceBoth();
  return passed;
}

std::size_t LinePairs::PassOverStretch(std::string_view keyword) {
  const Agreement agreement = AgreeingLines(proc_.BufferedLinesAhead(), file_.BufferedLinesAhead(),
                                            proc_.LinuxFile(), keyword, proc_.TabsAreBlanks());
  if (agreement.lines > 0) {
    proc_.PassOver(agreement.bytes, agreement.lines);
    file_.PassOver(agreement.bytes, agreement.lines);
  }
  // Where the bytes given ran out, a read brings more of the same.
  if (agreement.end != Agreement::End::kBytesEnd) same_bytes_pairs_ = 0;
  if (agreement.end == Agreement::End::kBytesEnd || agreement.lines >= kShortStretch) {
    next_wait_ = 0;
  } else {
    pairs_to_wait_ = next_wait_ = std::clamp(2 * next_wait_, kFirstWait, kLongestWait);
  }
  return agreement.lines;
}

}  // namespace linevet::reading
