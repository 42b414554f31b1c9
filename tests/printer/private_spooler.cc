/*
 * Runs a throwaway CUPS daemon in a folder of its own, with one raw queue that prints to a TCP
 * listener in this process, so a test can look at the exact bytes of a job. The listener's thread
 * gathers each connection into one job and hands it over under a mutex to whoever waits. Start has
 * to come before any queue call: it writes the configuration, launches the daemon, waits for its
 * socket, points this process's CUPS settings there and only then creates the queue. Stop ends the
 * daemon before it removes the folder and resets those settings.
 */
#include "printer/private_spooler.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/child_process.h"
#include "support/whole_file.h"

extern char** environ;

namespace linevet::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStartWait{10000};
constexpr milliseconds kStopWait{10000};
constexpr milliseconds kAdminWait{15000};

// Looks in fixed folders because the sbin ones are often not on a user's PATH. When none has the
// program the bare name comes back, with no error reported here.
std::string FindProgram(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    std::string path = std::string(folder) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

bool CanConnect(const std::string& socket_path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the copy leaves the last byte alone, so the path is always
  // terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// This address only names the queue inside a request. The connection itself goes to the server set
// by Start, not to this host and port.
std::string PrinterUri() {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", PrivateSpooler::kQueue);
  return uri;
}

}  // namespace

LoopbackPrinter::LoopbackPrinter() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one, so test runs side by side do not collide; getsockname
  // then reads back which it was.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    return;  // port_ stays 0; the spooler's start reports it
  }
  port_ = ntohs(address.sin_port);
  // Started last because Serve uses both the listener and the stop pipe. A thread that is not
  // joinable tells the destructor that setup ended early.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackPrinter::~LoopbackPrinter() {
  if (thread_.joinable()) {
    // Serve never reads this byte, so the pipe stays readable and whichever poll comes next sees
    // the stop. The descriptors are closed only after the join, while no thread can still be using
    // them.
    char stop = 1;
    if (write(stop_pipe_[1], &stop, 1) != 1) {
    }
    thread_.join();
  }
  for (int fd : {listener_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) close(fd);
  }
}

// Takes one connection at a time while others wait in the listen queue. The sender closing its
// side marks the end of a job, so a connection that sends nothing still counts as an empty job. A
// stop in the middle of a job drops what had arrived.
void LoopbackPrinter::Serve() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) continue;
    if (waits[1].revents != 0) return;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string bytes;
    for (;;) {
      pollfd reads[2] = {{connection, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (poll(reads, 2, -1) < 0) continue;
      if (reads[1].revents != 0) {
        close(connection);
        return;
      }
      char buffer[4096];
      ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(connection);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(bytes));
    }
    job_done_.notify_all();
  }
}

std::optional<std::string> LoopbackPrinter::WaitForJob(milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before waiting, so a job that came in before the call is returned at
  // once.
  if (!job_done_.wait_for(lock, wait, [this] { return jobs_.size() > taken_; })) {
    return std::nullopt;
  }
  // Jobs stay in the list and only the index moves on: with two received and one taken, this
  // returns jobs_[1] and taken_ becomes 2, while JobsReceived still gives 2.
  return jobs_[taken_++];
}

int LoopbackPrinter::JobsReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(jobs_.size());
}

PrivateSpooler::~PrivateSpooler() { Stop(); }

// On failure, why holds the reason and whatever was already set up remains until Stop or the
// destructor clears it.
bool PrivateSpooler::Start(bool as_default, std::string& why) {
  if (printer_.port() == 0) {
    why = "no loopback listener";
    return false;
  }
  try {
    // Under /tmp whatever TMPDIR says: the backends run as another user and must reach it.
    folder_.emplace("spooler", "/tmp");
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  root_ = folder_->path();
  // The spooler's backends run as another user and read the spooled job from here.
  chmod(root_.c_str(), 0755);
  for (const char* sub : {"/spool", "/tmp", "/cache", "/state", "/log"}) {
    mkdir((root_ + sub).c_str(), 0755);
  }
  socket_path_ = root_ + "/cups.sock";
  std::string conf = root_ + "/cupsd.conf";
  std::string files_conf = root_ + "/cups-files.conf";
  try {
    WriteWholeFile(conf, "Listen " + socket_path_ +
                             "\n"
                             "LogLevel debug\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "DefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                             "  </Limit>\n</Policy>\n");
    WriteWholeFile(files_conf, "ServerRoot " + root_ + "\nRequestRoot " + root_ +
                                   "/spool\nTempDir " + root_ + "/tmp\nCacheDir " + root_ +
                                   "/cache\nStateDir " + root_ + "/state\nErrorLog " + root_ +
                                   "/log/error_log\nAccessLog " + root_ +
                                   "/log/access_log\nPageLog " + root_ + "/log/page_log\n");
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }

  std::string daemon = FindProgram("cupsd");
  std::string output = root_ + "/cupsd.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Sharing the descriptor opened just before gives both streams one file position, so neither
  // overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // -f keeps the daemon in the foreground, so pid_ stays the process to wait for and to signal.
  std::vector<std::string> args = {daemon, "-f", "-c", conf, "-s", files_conf};
  // Holds pointers into the strings of args, which must stay unchanged until the spawn is done.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int spawned = posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    why = daemon + " cannot be started: " + std::strerror(spawned);
    return false;
  }

  auto deadline = Clock::now() + kStartWait;
  while (!CanConnect(socket_path_)) {
    int status = 0;
    // Notices a daemon that quits early, for example over its configuration, without using up the
    // ten seconds. This call also reaps it, so pid_ is cleared and the number is never signalled
    // later.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why = "cupsd ended at start:\n" + ErrorLog();
      return false;
    }
    if (Clock::now() >= deadline) {
      why = "cupsd does not answer:\n" + ErrorLog();
      return false;
    }
    usleep(5000);
  }

  // This process's client library follows these from here on; stray user settings must not
  // choose another destination.
  setenv("CUPS_SERVER", socket_path_.c_str(), 1);
  if (const char* home = getenv("HOME")) saved_home_ = home;
  setenv("HOME", root_.c_str(), 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  cupsSetServer(nullptr);

  std::string device = "socket://127.0.0.1:" + std::to_string(printer_.port());
  // -E has to follow -p: there it enables the queue and lets it accept jobs, while before it the
  // option would ask for encryption. The raw model passes job bytes through unfiltered.
  if (!Admin({"lpadmin", "-p", kQueue, "-E", "-v", device, "-m", "raw"}, why)) return false;
  if (as_default && !Admin({"lpadmin", "-d", kQueue}, why)) return false;
  return true;
}

void PrivateSpooler::StopDaemon() {
  // The guard matters because kill with -1 would signal every process this user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    WaitForChild(pid_, Clock::now() + kStopWait, "cupsd");
    pid_ = -1;
  }
}

void PrivateSpooler::Stop() {
  StopDaemon();
  // An empty folder_ means nothing to undo, so a second call, such as the destructor's after an
  // explicit Stop, does nothing.
  if (folder_) {
    folder_.reset();
    root_.clear();
    unsetenv("CUPS_SERVER");
    if (saved_home_) setenv("HOME", saved_home_->c_str(), 1);
    cupsSetServer(nullptr);
  }
}

bool PrivateSpooler::Admin(std::vector<std::string> args, std::string& why) {
  args[0] = FindProgram(args[0]);
  // Goes right after the program name, so {"lpadmin", "-d", queue} runs as lpadmin -h socket -d
  // queue and reaches this daemon.
  args.insert(args.begin() + 1, {"-h", socket_path_});
  Command command;
  command.program = args[0];
  command.arguments.assign(args.begin() + 1, args.end());
  command.errors_with_output = true;
  command.deadline = kAdminWait;
  const ProgramRun run = RunCommand(command);
  if (run.finished && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) return true;
  why = args[0] + " failed: " + run.output;
  return false;
}

bool PrivateSpooler::SetReasons(const std::vector<std::string>& reasons, std::string& why) {
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri().c_str());
  std::vector<const char*> values;
  for (const std::string& reason : reasons) values.push_back(reason.c_str());
  ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                static_cast<int>(values.size()), nullptr, values.data());
  // cupsDoRequest frees the request itself, so only the response is left to delete; ippDelete
  // accepts a null one.
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  // The success codes are the lowest ones and this is the last of them, so anything above it is a
  // failure.
  if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return true;
  why = std::string("setting printer-state-reasons failed: ") + cupsLastErrorString();
  return false;
}

// Finished jobs are searched too. The result is 0, which is no IPP job state, when the id is not
// listed or the query fails: the count is then -1 and the loop does not run.
int PrivateSpooler::JobState(int job_id) {
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
  int state = 0;
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id == job_id) state = jobs[i].state;
  }
  cupsFreeJobs(count, jobs);
  return state;
}

std::vector<int> PrivateSpooler::AllJobs() {
  cups_job_t* jobs = nullptr;
  // The 0 asks for the jobs of all users, not just the current one.
  int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) ids.push_back(jobs[i].id);
  cupsFreeJobs(count, jobs);
  return ids;
}

std::string PrivateSpooler::ErrorLog() const {
  std::string log = ReadWholeFile(root_ + "/log/error_log");
  // Keeps the end of the log, where the failure is: of 10,000 bytes, those from offset 6000 on.
  if (log.size() > 4000) log = log.substr(log.size() - 4000);
  return ReadWholeFile(root_ + "/cupsd.out") + log;
}

}  // namespace linevet::testing
