/*
 * Edits one line's buffer and reports in the returned step what to show. Key passes both line ends
 * to InputByte, so they share one flag for CR LF pairs. The flag outlives Start because the LF
 * comes after the line has ended.
 */
#include "console/line_entry.h"

#include "console/key_decoder.h"

namespace linevet::console {

LineEntry::Step LineEntry::Take(char c) {
  if (result_.size() >= kCapacity) return Step::kBeep;
  result_.push_back(c);
  return Step::kTaken;
}

LineEntry::Step LineEntry::Erase() {
  if (result_.empty()) return Step::kNothing;
  result_.pop_back();
  return Step::kErased;
}

LineEntry::Step LineEntry::Key(int code) {
  if (code == kKeyEnter || code == '\n') return InputByte(code);
  after_carriage_return_ = false;
  if (GivesNoCharacter(code)) return Step::kBeep;
  if (code == kKeyBackspace) return Erase();
  if (code >= 32 && code <= 127) return Take(static_cast<char>(code));
  return Step::kNothing;  // other controls, Esc among them, and 128 to 255
}

LineEntry::Step LineEntry::InputByte(int byte) {
  // Read before it is cleared, so only the byte right after a CR is affected: CR LF LF gives kEnd,
  // kNothing, kEnd.
  bool after_carriage_return = after_carriage_return_;
  after_carriage_return_ = false;
  switch (byte) {
    case '\r':
      after_carriage_return_ = true;
      return Step::kEnd;
    case '\n':
      return after_carriage_return ? Step::kNothing : Step::kEnd;
    case kKeyBackspace:
      return Erase();
    default:
      if (byte >= 32 && byte <= 127) return Take(static_cast<char>(byte));
      return Step::kNothing;
  }
}

LineEntry::Step LineEntry::EditedLineByte(int byte) {
  if (byte == '\r' || byte == '\n') return Step::kEnd;
  if (byte == kKeyBackspace) return Erase();
  // A full buffer is tested here because Take would answer it with kBeep.
  if (byte < 32 || byte > 127 || result_.size() >= kCapacity) return Step::kNothing;
  return Take(static_cast<char>(byte));
}

}  // namespace linevet::console
