// A print spooler of the test's own: a cupsd in a temporary folder, listening only on its own
// Unix socket, with one raw queue whose device is a loopback AppSocket printer that records
// every job it receives.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_directory.h"

namespace linevet::testing {

// Accepts connections on 127.0.0.1 and keeps the bytes of each, one job per connection.
class LoopbackPrinter {
 public:
  LoopbackPrinter();
  ~LoopbackPrinter();

  int port() const { return port_; }
  // The bytes of the next finished job, or nothing after the wait.
  std::optional<std::string> WaitForJob(std::chrono::milliseconds wait);
  int JobsReceived();

 private:
  void Serve();

  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable job_done_;
  std::vector<std::string> jobs_;
  std::size_t taken_ = 0;
};

class PrivateSpooler {
 public:
  static constexpr const char* kQueue = "lv";

  PrivateSpooler() = default;
  ~PrivateSpooler();

  // Starts cupsd, adds the queue (the default destination when as_default) and points this
  // process's client library at the server. On failure, why says what went wrong.
  bool Start(bool as_default, std::string& why);
  // Ends the server but leaves this process pointed at its (now dead) socket.
  void StopDaemon();
  void Stop();

  // Runs an administration command (lpadmin, cupsreject, ...) against this server.
  bool Admin(std::vector<std::string> args, std::string& why);
  // Sets printer-state-reasons of the queue as a backend would report them.
  bool SetReasons(const std::vector<std::string>& reasons, std::string& why);
  // The state of a job on the server (IPP job-state), or 0 when unknown.
  int JobState(int job_id);
  // The ids of every job the server knows, finished ones included.
  std::vector<int> AllJobs();

  LoopbackPrinter& printer() { return printer_; }
  const std::string& socket_path() const { return socket_path_; }
  std::string ErrorLog() const;

 private:
  std::optional<TempDirectory> folder_;
  std::string root_;  // the folder's path
  std::string socket_path_;
  std::optional<std::string> saved_home_;
  pid_t pid_ = -1;
  LoopbackPrinter printer_;
};

}  // namespace linevet::testing
