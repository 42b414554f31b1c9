// The wait for a key at the end of a run-time error stop, when a person is at the console.
#pragma once

#include <chrono>

#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace linevet::console {

// Lets a key still held from the last answer come up before the type-ahead is dropped.
inline constexpr std::chrono::milliseconds kKeyPromptPause{100};

// "Hit any key to return to system" on standard output after a line end; after the pause, keys
// typed ahead are dropped and one key is waited for, not echoed (Ctrl-C is a key like any
// other), with the rest of its sequence; then a line end.
void KeyPrompt(platform::Terminal& terminal, platform::StandardStreams& streams,
               platform::Process& process);

}  // namespace linevet::console
