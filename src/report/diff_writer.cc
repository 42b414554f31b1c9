#include "report/diff_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "compare/engine.h"
#include "report/line_diff.h"
#include "report/location_findings.h"

namespace linevet::report {
namespace {

constexpr std::size_t kContext = 3;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNoNewline = "\\ No newline at end of file\n";
// A diff longer than this goes out in pieces, so that a procedure replaced whole is not held twice.
constexpr std::size_t kSpillSize = 64 * 1024;

void Spill(std::string& out, DiffOutput* spill) {
  if (spill != nullptr && out.size() >= kSpillSize) {
    spill->Write(out);
    out.clear();
  }
}

std::string_view LineEnd(LineEnds ends) { return ends == LineEnds::kDos ? "\r\n" : "\n"; }

std::string_view FlawText(std::uint8_t flaws) {
  if (flaws & kNulByte) return "a NUL byte";
  if (flaws & kLoneLf) return "a lone LF";
  if (flaws & kLoneCr) return "a lone CR";
  return "a line beyond the text space";
}

void AppendNumber(std::string& out, std::uint64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// "3,7" for lines 3 to 9; a range of no lines is named by the line before it.
void AppendRange(std::string& out, std::size_t start, std::size_t count) {
  AppendNumber(out, count == 0 ? start : start + 1);
  if (count != 1) {
    out.push_back(',');
    AppendNumber(out, count);
  }
}

void AppendHunkHeader(std::string& out, std::size_t old_start, std::size_t old_count,
                      std::size_t fresh_start, std::size_t fresh_count, std::string_view name) {
  out += "@@ -";
  AppendRange(out, old_start, old_count);
  out += " +";
  AppendRange(out, fresh_start, fresh_count);
  out += " @@ PROCEDURE ";
  AppendControlsEscaped(out, name);
  out.push_back('\n');
}

// A line of the old file with its own line end; the last line of a file may have none.
void AppendOldLine(std::string& out, char marker, const DiffSide& side, std::size_t i,
                   std::size_t skip = 0) {
  out.push_back(marker);
  out += side.Whole(i).substr(skip);
  if (side.lines[i].ending == 0) {
    out.push_back('\n');
    out += kNoNewline;
  }
}

// patch takes a name to its first blank unless a tab ends it, so a name holding a space gets the
// tab that git writes after such a name; git apply reads it the same way.
void AppendHeaderPath(std::string& out, std::string_view path) {
  out += path;
  if (path.find(' ') != std::string_view::npos) out.push_back('\t');
  out.push_back('\n');
}

bool Writable(std::string_view path) {
  return std::none_of(path.begin(), path.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

void AppendNotShown(std::string& out, std::string_view name, std::string_view reason) {
  out += "# ";
  AppendControlsEscaped(out, name);
  out += ": not shown: ";
  out += reason;
  out.push_back('\n');
}

// The first line of the side that a patch cannot carry: "PATH:N has a lone CR".
bool FindFlaw(const DiffSide& side, std::string_view path, std::int64_t first_number,
              std::string& reason) {
  for (std::size_t i = 0; i < side.lines.size(); ++i) {
    std::uint8_t flaws = side.lines[i].flaws;
    if (i >= side.regular) flaws &= kNulByte;  // patch reads what follows a 0x1A as it is
    if (flaws == 0) continue;
    AppendControlsEscaped(reason, path);
    reason.push_back(':');
    AppendNumber(reason, static_cast<std::uint64_t>(first_number) + i);
    reason += " has ";
    reason += FlawText(flaws);
    return true;
  }
  return false;
}

// The counted lines of a side: where each is, and its trimmed text.
void CountedLines(const DiffSide& side, const DiffRules& rules, std::vector<std::uint32_t>& where,
                  std::vector<DiffLine>& lines) {
  where.reserve(side.regular);
  lines.reserve(side.regular);
  for (std::size_t i = 0; i < side.regular; ++i) {
    std::string_view text;
    const std::string_view content = side.Content(i).substr(i == 0 ? side.mark : 0);
    if (!CountedText(content, rules.tabs_are_blanks, text)) continue;
    where.push_back(static_cast<std::uint32_t>(i));
    lines.push_back({HashLine(text), text});
  }
}

// Old lines [old_begin, old_end) give way to fresh lines [fresh_begin, fresh_end), after the old
// last line again when readd_last (a line added after a last line without its end), and the
// first line again without its byte order mark when readd_first.
struct Change {
  std::size_t old_begin = 0;
  std::size_t old_end = 0;
  std::size_t fresh_begin = 0;
  std::size_t fresh_end = 0;
  bool readd_last = false;
  bool readd_first = false;
};

// A Linux file is read as a DOS one once its first line ends in CR LF: after the patch, that must
// not happen while a line of it ends in an LF alone (the lines added do).
bool BecomesDos(const DiffSide& old_side, const std::vector<Change>& changes) {
  bool lone_lf = false;
  std::size_t at = 0;
  int first_end = -1;  // the bytes of the patched file's first line end
  auto keep = [&](std::size_t line) {
    const std::uint8_t ending = old_side.lines[line].ending;
    if (first_end < 0 && ending != 0) first_end = ending;
    lone_lf = lone_lf || ending == 1;
  };
  for (const Change& change : changes) {
    for (; at < change.old_begin; ++at) keep(at);
    if (change.readd_last || change.fresh_end > change.fresh_begin) {
      if (first_end < 0) first_end = 1;
      lone_lf = true;
    }
    at = change.old_end;
  }
  for (; at < old_side.regular; ++at) keep(at);
  return first_end == 2 && lone_lf;
}

}  // namespace

void SplitWholeFile(std::string_view bytes, DiffSide& side) {
  side.bytes = bytes;
  side.base = 0;
  side.lines.clear();
  side.ends = LineEnds::kUndecided;
  side.mark = bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const std::size_t mark = std::min(bytes.find('\x1A'), bytes.size());
  const std::string_view text = bytes.substr(0, mark);
  std::size_t from = 0;
  std::size_t scanned = 0;
  PhysicalLine line;
  std::size_t next = 0;
  while (FindPhysicalLine(text, from, true, side.ends, scanned, line, next) == LineSearch::kFound) {
    side.lines.push_back(line);
    from = next;
  }
  side.regular = side.lines.size();
  if (mark == bytes.size()) return;
  // A 0x1A inside a line would join it to what follows, for patch.
  if (side.regular > 0 && side.lines.back().ending == 0) {
    side.lines.back().flaws |= kLoneCr;
  }
  while (from < bytes.size()) {
    const std::size_t lf = std::min(bytes.find('\n', from), bytes.size());
    PhysicalLine tail;
    tail.begin = from;
    const std::string_view piece = bytes.substr(from, lf - from);
    tail.content = static_cast<std::uint32_t>(std::min<std::size_t>(piece.size(), UINT32_MAX));
    tail.ending = lf < bytes.size() ? 1 : 0;
    if (piece.find('\0') != std::string_view::npos || piece.size() > UINT32_MAX) {
      tail.flaws = kNulByte;
    }
    side.lines.push_back(tail);
    from = lf + tail.ending;
  }
}

void AppendFileDiff(std::string_view name, std::string_view path, const DiffSide& old_side,
                    const DiffSide& fresh, const DiffRules& rules, std::string& out,
                    DiffOutput* spill) {
  std::string reason;
  if (!Writable(path)) {
    reason = "its path cannot be written in a patch";
  } else if (!FindFlaw(old_side, path, 1, reason)) {
    reason.clear();
  }
  if (old_side.lines.size() > UINT32_MAX || fresh.lines.size() > UINT32_MAX) {
    reason = "more lines than a patch here can number";
  }
  if (!reason.empty()) return AppendNotShown(out, name, reason);

  std::vector<std::uint32_t> old_where;
  std::vector<std::uint32_t> fresh_where;
  std::vector<DiffLine> old_lines;
  std::vector<DiffLine> fresh_lines;
  CountedLines(old_side, rules, old_where, old_lines);
  CountedLines(fresh, rules, fresh_where, fresh_lines);
  std::vector<char> old_changed;
  std::vector<char> fresh_changed;
  AlignLines(old_lines, fresh_lines, old_changed, fresh_changed,
             AlignmentBudget(old_lines.size(), fresh_lines.size()));

  // Each run of changed counted lines between two kept pairs is one change over the physical
  // lines from its first changed line to its last; blank and comment lines around it stay.
  std::vector<Change> changes;
  const std::size_t old_count = old_lines.size();
  const std::size_t fresh_count = fresh_lines.size();
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t old_after = 0;  // the physical line after the last kept pair, on each side
  std::size_t fresh_after = 0;
  while (i < old_count || j < fresh_count) {
    if (i < old_count && j < fresh_count && !old_changed[i] && !fresh_changed[j]) {
      old_after = old_where[i++] + 1;
      fresh_after = fresh_where[j++] + 1;
      continue;
    }
    const std::size_t i0 = i;
    const std::size_t j0 = j;
    while (i < old_count && old_changed[i]) ++i;
    while (j < fresh_count && fresh_changed[j]) ++j;
    Change change;
    if (j > j0) {
      change.fresh_begin = fresh_where[j0];
      change.fresh_end = fresh_where[j - 1] + 1;
    }
    if (i > i0) {
      change.old_begin = old_where[i0];
      change.old_end = old_where[i - 1] + 1;
    } else {
      // Lines added only: after as many of the old blank and comment lines as the procedure
      // has before them.
      const std::size_t old_next = i < old_count ? old_where[i] : old_side.regular;
      const std::size_t between = std::min(change.fresh_begin - fresh_after, old_next - old_after);
      change.old_begin = change.old_end = old_after + between;
      const std::size_t last = old_side.regular;
      if (change.old_begin == last && last > 0 && old_side.lines[last - 1].ending == 0) {
        change.old_begin = last - 1;
        change.readd_last = true;
      }
    }
    changes.push_back(change);
  }
  if (changes.empty()) return;
  // The byte order mark stays the file's first bytes: lines added at the top take the first line
  // and give it back after them, the mark going before them.
  Change& top = changes.front();
  const bool added_at_top =
      top.old_begin == 0 && !top.readd_last && top.fresh_end > top.fresh_begin;
  if (added_at_top && old_side.mark != 0 && top.old_end == 0) {
    top.old_end = 1;
    // A mark alone without a line end leaves nothing to give back.
    top.readd_first = old_side.lines[0].ending != 0 || old_side.lines[0].content > old_side.mark;
    // An only line without its end: the lines added after it follow it, given back with an end.
    if (old_side.lines[0].ending == 0 && changes.size() > 1) {
      changes[1].old_begin = changes[1].old_end = 1;
      changes[1].readd_last = false;
    }
  }
  // Bytes of a byte order mark that come to the top of the file would be passed over.
  std::string_view first_line;
  if (added_at_top) {
    first_line = fresh.Content(top.fresh_begin);
  } else if (top.old_begin == 0 && !top.readd_last && top.old_end < old_side.regular) {
    first_line = old_side.Content(top.old_end);
  }
  if (old_side.mark == 0 || !added_at_top) {
    if (first_line.starts_with(kByteOrderMark)) {
      return AppendNotShown(out, name, "its first line would start with a byte order mark");
    }
  }
  if (old_side.ends == LineEnds::kLinux && BecomesDos(old_side, changes)) {
    std::string reason;
    AppendControlsEscaped(reason, path);
    reason += " would end its first line in CR LF, which makes it a DOS file";
    return AppendNotShown(out, name, reason);
  }

  const std::string_view fresh_end =
      old_side.ends != LineEnds::kUndecided ? LineEnd(old_side.ends) : LineEnd(fresh.ends);
  out += "--- ";
  AppendHeaderPath(out, path);
  out += "+++ ";
  AppendHeaderPath(out, path);
  const std::size_t total = old_side.lines.size();
  std::ptrdiff_t delta = 0;
  for (std::size_t first = 0; first < changes.size();) {
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].old_begin <= changes[last].old_end + 2 * kContext) {
      ++last;
    }
    const std::size_t start =
        changes[first].old_begin >= kContext ? changes[first].old_begin - kContext : 0;
    const std::size_t end = std::min(total, changes[last].old_end + kContext);
    std::size_t removed = 0;
    std::size_t added = 0;
    for (std::size_t c = first; c <= last; ++c) {
      removed += changes[c].old_end - changes[c].old_begin;
      added += changes[c].fresh_end - changes[c].fresh_begin + changes[c].readd_last +
               changes[c].readd_first;
    }
    const std::size_t span = end - start;
    AppendHunkHeader(out, start, span,
                     static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + delta),
                     span - removed + added, name);
    std::size_t at = start;
    for (std::size_t c = first; c <= last; ++c) {
      const Change& change = changes[c];
      for (; at < change.old_begin; ++at) AppendOldLine(out, ' ', old_side, at);
      for (; at < change.old_end; ++at) {
        AppendOldLine(out, '-', old_side, at);
        Spill(out, spill);
      }
      if (change.readd_last) {
        out.push_back('+');
        out += old_side.Content(change.old_begin);
        out += fresh_end;
        ++at;
      }
      for (std::size_t f = change.fresh_begin; f < change.fresh_end; ++f) {
        out.push_back('+');
        // The first line replaced: its byte order mark goes to the line in its place.
        if (f == change.fresh_begin && change.old_begin == 0 && change.old_end > 0 &&
            !change.readd_last) {
          out += old_side.bytes.substr(0, old_side.mark);
        }
        out += fresh.Content(f);
        out += fresh_end;
        Spill(out, spill);
      }
      if (change.readd_first && old_side.lines[0].ending == 0 && c + 1 < changes.size()) {
        out.push_back('+');
        out += old_side.Content(0).substr(old_side.mark);
        out += fresh_end;
      } else if (change.readd_first) {
        AppendOldLine(out, '+', old_side, 0, old_side.mark);
      }
    }
    for (; at < end; ++at) AppendOldLine(out, ' ', old_side, at);
    delta += static_cast<std::ptrdiff_t>(added) - static_cast<std::ptrdiff_t>(removed);
    first = last + 1;
  }
}

void AppendCreatingDiff(std::string_view name, std::string_view path, const DiffSide& fresh,
                        const DiffRules& rules, std::string& out, DiffOutput* spill) {
  // Its lines up to the last that counts; blank and comment lines after it lead to the next.
  std::size_t count = 0;
  for (std::size_t i = 0; i < fresh.regular; ++i) {
    std::string_view text;
    if (CountedText(fresh.Content(i), rules.tabs_are_blanks, text)) count = i + 1;
  }
  if (count == 0) count = fresh.regular;
  if (!Writable(path)) return AppendNotShown(out, name, "its path cannot be written in a patch");
  if (count == 0) return AppendNotShown(out, name, "the procedure has no lines");
  out += "--- /dev/null\n+++ ";
  AppendHeaderPath(out, path);
  AppendHunkHeader(out, 0, 0, 0, count, name);
  const std::string_view end = LineEnd(fresh.ends);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back('+');
    out += fresh.Content(i);
    out += end;
    Spill(out, spill);
  }
}

DiffWriter::DiffWriter(platform::FileSystem& files, DiffOutput& output, std::string path_prefix,
                       DiffRules rules)
    : files_(files),
      output_(output),
      path_prefix_(std::move(path_prefix)),
      rules_(rules),
      procedures_(files) {}

void DiffWriter::ProcedureStarted(const compare::ProcedureStart& start) {
  name_.assign(start.name);
  proc_file_.assign(start.proc_file);
  procedure_line_ = start.line;
}

void DiffWriter::NotShown(std::string_view reason, std::string& out) const {
  AppendNotShown(out, name_, reason);
}

bool DiffWriter::ReadProcedure(std::string& out) {
  std::string reason;
  auto fail = [&](const ReadFailure& failure) {
    AppendControlsEscaped(reason, SeenPath(path_prefix_, proc_file_));
    reason += failure.Failed() ? ": " + failure.Reason() : " ended before the procedure";
    NotShown(reason, out);
    return false;
  };
  // Once through the file: back to its start only when asked for a line already passed.
  if (!procedures_.IsOpen() || procedures_.Path() != proc_file_ ||
      procedures_.LinesRead() > procedure_line_) {
    if (const ReadFailure failure = procedures_.Open(proc_file_); failure.Failed()) {
      return fail(failure);
    }
  }
  PhysicalLine line;
  while (procedures_.LinesRead() < procedure_line_) {
    if (!procedures_.Next(line)) return fail(procedures_.Error());
  }
  // The body runs to the next line that starts a procedure in upper case, as the comparison
  // reads it, or to the end of the file.
  procedures_.KeepFromHere();
  fresh_.lines.clear();
  while (procedures_.Next(line)) {
    std::string_view text;
    if (CountedText(procedures_.Bytes(line.begin, line.content), rules_.tabs_are_blanks, text) &&
        compare::StartsProcedureUpperCase(text)) {
      break;
    }
    fresh_.lines.push_back(line);
  }
  if (procedures_.Error().Failed()) return fail(procedures_.Error());
  fresh_.regular = fresh_.lines.size();
  fresh_.ends = procedures_.Ends();
  if (fresh_.lines.empty()) {
    fresh_.base = 0;
    fresh_.bytes = {};
  } else {
    fresh_.base = fresh_.lines.front().begin;
    const PhysicalLine& back = fresh_.lines.back();
    fresh_.bytes = procedures_.Bytes(fresh_.base, back.begin + back.Length() - fresh_.base);
  }
  reason.clear();
  if (FindFlaw(fresh_, SeenPath(path_prefix_, proc_file_), procedure_line_ + 1, reason)) {
    NotShown(reason, out);
    return false;
  }
  return true;
}

void DiffWriter::VerdictReached(const compare::ProcedureVerdict& verdict) {
  if (verdict.status == CompareStatus::kTogether && verdict.mismatches == 0) return;
  text_.clear();
  const std::string_view target =
      verdict.status == CompareStatus::kFileMissing ? verdict.missing_file : verdict.ext_file;
  if (verdict.ext_file == proc_file_) {
    // Patching it would put one procedure in place of them all.
    std::string reason;
    AppendControlsEscaped(reason, SeenPath(path_prefix_, proc_file_));
    reason += " is the procedure file";
    NotShown(reason, text_);
  } else if (!target.empty() && !diffed_.emplace(target).second) {
    std::string reason;
    AppendControlsEscaped(reason, SeenPath(path_prefix_, target));
    reason += " has a diff above";
    NotShown(reason, text_);
  } else if (ReadProcedure(text_)) {
    if (verdict.status == CompareStatus::kFileMissing) {
      if (verdict.missing_file.empty()) {
        NotShown("no file can be made for it", text_);
      } else {
        AppendCreatingDiff(name_, SeenPath(path_prefix_, verdict.missing_file), fresh_, rules_,
                           text_, &output_);
      }
    } else if (const ReadFailure failure = ReadWholeFile(files_, verdict.ext_file, old_bytes_);
               failure.Failed()) {
      std::string reason;
      AppendControlsEscaped(reason, SeenPath(path_prefix_, verdict.ext_file));
      reason += ": ";
      reason += failure.Reason();
      NotShown(reason, text_);
    } else {
      SplitWholeFile(old_bytes_, old_);
      AppendFileDiff(name_, SeenPath(path_prefix_, verdict.ext_file), old_, fresh_, rules_, text_,
                     &output_);
    }
  }
  procedures_.Release();
  old_bytes_.clear();
  old_bytes_.shrink_to_fit();
  if (!text_.empty()) output_.Write(text_);
}

}  // namespace linevet::report
