// Signals of the process; the exit status is main's return value.
#pragma once

namespace linevet::platform {

class Process {
 public:
  virtual ~Process() = default;
  // Ctrl-C and Ctrl-\ (SIGINT, SIGQUIT) are ignored for the whole run; SIGPIPE and SIGXFSZ too,
  // so that failed writes come back as errors.
  virtual void IgnoreInterruptKeys() = 0;
  // On SIGTERM or SIGHUP: run restore (async-signal-safe work only), then die of the signal.
  virtual void OnTerminationSignal(void (*restore)()) = 0;
  // On SIGTSTP: before_stop, then the process stops; after_continue once it goes on (and on
  // every SIGCONT). Both async-signal-safe.
  virtual void OnJobControl(void (*before_stop)(), void (*after_continue)()) = 0;
  // On SIGWINCH (async-signal-safe).
  virtual void OnResize(void (*resized)()) = 0;
};

}  // namespace linevet::platform
