// The ways into and out of a run: start-up, the run-time error stop, EndProgram and the end
// sequence they share.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/channel_table.h"
#include "common/run_time_error.h"
#include "platform/platform.h"

namespace linevet::run {

inline constexpr std::uint8_t kErrorExitCode = 255;

// Lets a key still held from the last answer come up before the type-ahead is dropped.
inline constexpr std::chrono::milliseconds kKeyPromptPause{100};

class ProgramExit {
 public:
  ProgramExit(platform::Platform& platform, ChannelTable& channels)
      : platform_(platform), channels_(channels) {}

  void StartUp();
  // Reports the error, then runs the end sequence; returns the exit code (255).
  int RunTimeErrorStop(const RunTimeError& error);
  // The normal end: exit code 0 unless the closing fails, which is a run-time error stop.
  int EndProgram();

 private:
  void Report(ErrorNumber number, CallSite site);
  // Further failures while closing are reported at report_site (the first failure's site when
  // none is given) and the closing starts again.
  int EndSequence(std::optional<CallSite> report_site);
  void KeyPrompt();

  platform::Platform& platform_;
  ChannelTable& channels_;
  ErrorNumber last_error_ = 0;
  std::uint8_t exit_code_ = 0;
};

// Runs the program: start-up, then main_flow inside the guard, then the end.
// main_flow returns normally after the run driver's FinishRun has closed the channels and placed
// the cursor; RunProgram then runs EndProgram (exit code 0). A RunTimeError escaping main_flow
// leads to the run-time error stop (exit code 255); so does any other exception, as error 7
// (std::bad_alloc) or 51. Returns the exit code for main() to return.
int RunProgram(platform::Platform& platform, ChannelTable& channels,
               const std::function<void()>& main_flow);

}  // namespace linevet::run
