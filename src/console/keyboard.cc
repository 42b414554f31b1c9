/*
 * Both reads run through one loop, which hands out queued keys first, then waits for a byte and
 * either returns it raw or decodes it into the queue.
 */
#include "console/keyboard.h"

#include <utility>

namespace linevet::console {

Keyboard::Keyboard(platform::Terminal& terminal, std::function<void()> woken)
    : terminal_(terminal), woken_(std::move(woken)), decoder_(terminal.EraseByte()) {}

int Keyboard::ReadKey(int wait_ms) { return Next(true, wait_ms); }

int Keyboard::ReadByte() { return Next(false, -1); }

int Keyboard::Next(bool decoded, int wait_ms) {
  for (;;) {
    if (!ready_.empty()) {
      const int key = ready_.front();
      ready_.pop_front();
      return key;
    }
    // In mid-sequence the short escape timeout replaces the caller's wait, so a lone Esc comes out
    // even when the wait is for ever.
    const bool pending = decoded && decoder_.Pending();
    const int byte =
        terminal_.ReadKeyByte(pending ? platform::Terminal::kEscapeTimeoutMs : wait_ms);
    if (byte == platform::Terminal::kWoken) {
      if (woken_) woken_();
      continue;
    }
    if (byte == kGone) return kGone;
    if (byte == platform::Terminal::kNoByte && !pending) {
      if (wait_ms >= 0) return kNoKey;
      continue;
    }
    if (!decoded) return byte;
    const std::vector<int> keys = byte == platform::Terminal::kNoByte
                                      ? decoder_.TimeoutExpired()
                                      : decoder_.Feed(static_cast<unsigned char>(byte));
    // A byte inside a sequence adds no key here, and the loop then reads on.
    ready_.insert(ready_.end(), keys.begin(), keys.end());
  }
}

}  // namespace linevet::console
