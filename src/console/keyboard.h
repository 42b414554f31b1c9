// The keyboard of a terminal: the one loop that waits for it, shared by line entry and the key
// prompt.
#pragma once

#include <deque>
#include <functional>

#include "console/key_decoder.h"
#include "platform/terminal.h"

namespace linevet::console {

class Keyboard {
 public:
  static constexpr int kNoKey = platform::Terminal::kNoByte;  // nothing came within the wait
  static constexpr int kGone = platform::Terminal::kGone;     // the terminal closed (hang-up)

  // A resize or a continue while a read waits calls `woken`, and the wait goes on.
  Keyboard(platform::Terminal& terminal, std::function<void()> woken = {});

  // The next key of a terminal in raw mode as the key decoder codes it (a lone Esc is told by
  // its timeout), kNoKey when none begins within wait_ms (negative: wait for ever), or kGone.
  int ReadKey(int wait_ms = -1);
  // The next byte of a line that the terminal edits itself, or kGone.
  int ReadByte();

 private:
  int Next(bool decoded, int wait_ms);

  platform::Terminal& terminal_;
  std::function<void()> woken_;
  KeyDecoder decoder_;
  // Keys completed by one byte beyond the first (a broken-off sequence and the byte after it).
  std::deque<int> ready_;
};

}  // namespace linevet::console
