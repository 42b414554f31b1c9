#include "reading/line_table.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/text.h"
#include "reading/kernel_targets.h"

namespace linevet::reading {

// The builder, once for each kind of line end and for processors with and without the bit
// instructions that shift by a register and count zeros in one step.
struct LineTable::Build {
  template <bool kLinux>
  [[gnu::always_inline]] static inline bool Lines(LineTable& table, ReadBuffer& buffer,
                                                  ClassifyLinesFn classify);
  template <bool kLinux>
  static bool Plain(LineTable& table, ReadBuffer& buffer, ClassifyLinesFn classify) {
    return Lines<kLinux>(table, buffer, classify);
  }
#if defined(LINEVET_BIT_INSTRUCTIONS)
  template <bool kLinux>
  [[gnu::target(LINEVET_BIT_INSTRUCTIONS)]] static bool WithBitInstructions(
      LineTable& table, ReadBuffer& buffer, ClassifyLinesFn classify) {
    return Lines<kLinux>(table, buffer, classify);
  }
#endif
};

LineTable::Builder LineTable::BuilderFor(bool linux_file, bool bit_instructions) {
#if defined(LINEVET_BIT_INSTRUCTIONS)
  if (bit_instructions) {
    return linux_file ? Build::WithBitInstructions<true> : Build::WithBitInstructions<false>;
  }
#endif
  (void)bit_instructions;
  return linux_file ? Build::Plain<true> : Build::Plain<false>;
}

void LineTable::ClassifyFrom(const ReadBuffer& buffer, ClassifyLinesFn classify, bool linux_file,
                             std::size_t offset, std::size_t limit, std::size_t ends_limit,
                             std::uint64_t cr_before) {
  masks_fill_ = buffer.Fills();
  masks_at_ = offset;
  // About as many as the lines wanted take, or the rest of the buffer.
  masks_count_ = std::min({kMaskChunks, (limit - offset + kMaskBytes - 1) / kMaskBytes,
                           std::max<std::size_t>(2, wanted_ / 2)});
  masks_ends_limit_ = ends_limit;
  masks_cr_before_ = cr_before;
  classify(buffer.Bytes() + offset, masks_count_, linux_file ? '\n' : '\r',
           linux_file ? '\r' : '\n', masks_);
  // Bytes past the limit are no part of any line that ends before it: only the last chunk holds
  // any, as it holds the limit.
  const std::size_t last = offset + (masks_count_ - 1) * kMaskBytes;
  if (ends_limit - last < kMaskBytes) masks_[masks_count_ - 1].ends &= BitsBelow(ends_limit - last);
}

template <bool kLinux>
inline bool LineTable::Build::Lines(LineTable& table, ReadBuffer& buffer,
                                    ClassifyLinesFn classify) {
  LineTable& c = table;
  const std::size_t limit = buffer.KnownNul();
  const char* const bytes = buffer.Bytes();
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  // A CR that ends the buffer before the file's end may have its LF in the next read.
  const std::size_t ends_limit =
      !kLinux && limit == buffer.Count() && buffer.MayReadMore() ? limit - 1 : limit;

  const std::size_t start = buffer.Position();
  if (c.masks_count_ == 0 || c.masks_fill_ != buffer.Fills() || c.masks_ends_limit_ != ends_limit ||
      start < c.masks_at_ || start >= c.masks_at_ + c.masks_count_ * kMaskBytes) {
    c.ClassifyFrom(buffer, classify, kLinux, start, limit, ends_limit, 0);
  }
  std::size_t k = (start - c.masks_at_) / kMaskBytes;
  std::size_t chunk = c.masks_at_ + k * kMaskBytes;
  std::uint64_t cr_before = k > 0 ? c.masks_[k - 1].ends >> 63 : c.masks_cr_before_;
  // One pass over the chunks, each line settled at its end from the text bits (neither blanks,
  // line ends nor the CR of a Linux file's CR LF): its first text byte, found at the end of the
  // line before, and its last, the highest text bit below its end here or in a chunk before.
  // first is at or past the chunk's end while the line has no text in it yet. Every line is
  // written to the columns and kept by a bit: significant lines come in no order a branch could
  // guess.
  std::size_t first = chunk;
  std::size_t after = start;         // past the last text byte of the chunks before
  std::size_t last_end = start - 1;  // where the line before ended
  std::size_t kept = 0;
  std::uint32_t ordinal = 0;
  // The table ends after the chunk in which this many are kept; 0 where it must end there.
  std::size_t stop_at = c.wanted_;
  std::size_t chunks = c.masks_count_;
  // Only the first chunk holds bytes before start.
  std::uint64_t from_start = kAll << (start - chunk);
  const auto offset = [](std::size_t at) { return static_cast<std::uint32_t>(at); };
  while (true) {
    const LineMasks& masks = c.masks_[k];
    std::uint64_t ends = masks.ends & from_start;
    std::uint64_t text;
    if constexpr (kLinux) {
      const std::uint64_t lf_after = bytes[chunk + kMaskBytes] == '\n';
      text = ~(masks.blanks | masks.ends | (masks.others & ((masks.ends >> 1) | lf_after << 63))) &
             from_start;
    } else {
      // Every LF goes with the CR before it but one that no CR comes just before: that one is
      // text, and so is a CR after it, and the line it is in is read by the rules.
      const std::uint64_t lone = masks.others & ~((masks.ends << 1) | cr_before) & from_start;
      cr_before = masks.ends >> 63;
      text = ~(masks.blanks | masks.ends | masks.others) & from_start;
      if (lone != 0) [[unlikely]] {
        ends &= BitsBelow(static_cast<std::size_t>(std::countr_zero(lone)));
        stop_at = 0;
      }
    }
    const std::size_t chunk_end = chunk + kMaskBytes;
    // Without a branch: whether a line's text began in a chunk before comes in no order a
    // guess could follow (with the branch, 1 MB procedures took 6 % longer).
    const std::size_t text_here = chunk + static_cast<std::size_t>(std::countr_zero(text));
    const std::size_t before_here = 0 - static_cast<std::size_t>(first < chunk);
    first = (first & before_here) | (text_here & ~before_here);
    if (ends != 0) {
      auto bit = static_cast<std::size_t>(std::countr_zero(ends));
      // Only the first line that ends here can have its last text byte in a chunk before.
      const std::uint64_t before = text & BitsBelow(bit);
      std::size_t text_after =
          before != 0 ? chunk_end - static_cast<std::size_t>(std::countl_zero(before)) : after;
      while (true) {
        // A line without text has its first text byte after its end and text_after at or
        // before its start, so no length above 0.
        const std::size_t end = chunk + bit;
        const std::size_t length = text_after - first;
        c.columns_[kText][kept] = offset(first);
        c.columns_[kLength][kept] = offset(length);
        c.columns_[kEnd][kept] = offset(end);
        c.columns_[kOrdinal][kept] = ++ordinal;
        // Counted here, not again from the chunk's line ends, which takes a register the loop
        // has none left for.
        asm("" : "+r"(ordinal));
        kept += static_cast<std::size_t>(static_cast<std::ptrdiff_t>(length) > 0) &
                static_cast<std::size_t>(bytes[first] != '*');
        // The first text byte after the line end (a DOS file's LF after its CR is no text).
        first = end + 1 + static_cast<std::size_t>(std::countr_zero((text >> bit) >> 1));
        ends &= ends - 1;
        if (ends == 0) {
          last_end = end;
          // Text after the last line end or none: at or before the next line's first text
          // byte either way.
          after = chunk_end - static_cast<std::size_t>(std::countl_zero(text));
          break;
        }
        bit = static_cast<std::size_t>(std::countr_zero(ends));
        text_after = chunk_end - static_cast<std::size_t>(std::countl_zero(text & BitsBelow(bit)));
      }
    } else {
      if (text != 0) after = chunk_end - static_cast<std::size_t>(std::countl_zero(text));
      // The line may be too long for the text space by the next chunk's end: the rules read it
      // (and raise where it is).
      if (chunk_end + kMaskBytes - (last_end + 1) > kTextSpaceLineLimit) [[unlikely]] {
        stop_at = 0;
      }
    }
    if (kept >= stop_at) break;
    from_start = kAll;
    chunk = chunk_end;
    if (++k == chunks) {
      if (chunk >= limit) break;
      c.ClassifyFrom(buffer, classify, kLinux, chunk, limit, ends_limit, cr_before);
      chunks = c.masks_count_;
      k = 0;
    }
  }
  c.next_ = 0;
  c.end_ = static_cast<std::uint32_t>(kept);
  c.covered_ = ordinal;
  c.handed_ = 0;
  c.crlf_ = !kLinux;
  if (ordinal == 0) return false;
  c.tail_next_ = offset(last_end + 1 + (!kLinux && bytes[last_end + 1] == '\n'));
  return true;
}

}  // namespace linevet::reading
