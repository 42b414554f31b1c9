#include "platform/real_process.h"

#include <signal.h>

#include <initializer_list>

namespace linevet::platform {
namespace {

void (*volatile termination_restore)() = nullptr;

void OnTermination(int signal_number) {
  void (*restore)() = termination_restore;
  if (restore != nullptr) restore();
  // Die of the signal itself, so that the parent sees how the run ended. The signal is blocked
  // while this handler runs and is delivered as soon as it returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

void SetDisposition(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Either signal holds the other back, so the restore never runs twice at once.
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void RealProcess::IgnoreInterruptKeys() {
  for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) {
    SetDisposition(signal_number, SIG_IGN);
  }
}

void RealProcess::OnTerminationSignal(void (*restore)()) {
  termination_restore = restore;
  for (int signal_number : {SIGTERM, SIGHUP}) SetDisposition(signal_number, &OnTermination);
}

}  // namespace linevet::platform
