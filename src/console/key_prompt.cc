#include "console/key_prompt.h"

#include "console/keyboard.h"

namespace linevet::console {

void KeyPrompt(platform::Terminal& terminal, platform::StandardStreams& streams,
               platform::Process& process) {
  streams.Write("\r\nHit any key to return to system");
  streams.Flush();
  process.Pause(kKeyPromptPause);
  terminal.DiscardTypeAhead();
  terminal.BeginKeyInput();
  // A hang-up ends the wait as well; a resize or a continue after a stop does not.
  Keyboard keyboard(terminal);
  if (keyboard.ReadKey() != Keyboard::kGone) {
    while (keyboard.ReadKey(platform::Terminal::kEscapeTimeoutMs) >= 0) {
    }
  }
  terminal.GiveBackModes();
  streams.Write("\r\n");
}

}  // namespace linevet::console
