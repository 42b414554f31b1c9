#include "platform/real_printer.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace linevet::platform {
namespace {

// Bytes gathered before they go to the spooler's HTTP stream; the queue's state is read before
// each hand-over, so this also bounds how late a fault is noticed.
constexpr std::size_t kChunkBytes = 4096;
constexpr int kConnectTimeoutMs = 30000;
constexpr const char* kJobTitle = "LINEVET";

constexpr int kStateStopped = 5;
constexpr const char* kCupsLibrary = "libcups.so.2";

// The spooler's client library is loaded when the printer is first opened, so that a run that
// does not print never maps it. These are all the functions used of it.
#define LINEVET_CUPS_FUNCTIONS(X) \
  X(cupsCancelJob2)               \
  X(cupsCreateJob)                \
  X(cupsDoRequest)                \
  X(cupsEncryption)               \
  X(cupsFinishDocument)           \
  X(cupsFreeDests)                \
  X(cupsGetNamedDest)             \
  X(cupsLastError)                \
  X(cupsServer)                   \
  X(cupsStartDocument)            \
  X(cupsWriteRequestData)         \
  X(httpAssembleURIf)             \
  X(httpClose)                    \
  X(httpConnect2)                 \
  X(ippAddString)                 \
  X(ippAddStrings)                \
  X(ippDelete)                    \
  X(ippFindAttribute)             \
  X(ippGetBoolean)                \
  X(ippGetCount)                  \
  X(ippGetInteger)                \
  X(ippGetString)                 \
  X(ippNewRequest)                \
  X(ippPort)

struct CupsLibrary {
#define LINEVET_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  LINEVET_CUPS_FUNCTIONS(LINEVET_CUPS_MEMBER)
#undef LINEVET_CUPS_MEMBER
};

// Null when the library or one of its functions is missing; loaded once and kept for the run.
const CupsLibrary* LoadCups() {
  static const CupsLibrary* const loaded = []() -> const CupsLibrary* {
    void* handle = dlopen(kCupsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static CupsLibrary library;
    bool complete = true;
    auto bind = [&](auto& function, const char* name) {
      void* symbol = dlsym(handle, name);
      complete = complete && symbol != nullptr;
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
    };
#define LINEVET_CUPS_BIND(name) bind(library.name, #name);
    LINEVET_CUPS_FUNCTIONS(LINEVET_CUPS_BIND)
#undef LINEVET_CUPS_BIND
    if (!complete) {
      dlclose(handle);
      return nullptr;
    }
    return &library;
  }();
  return loaded;
}

#undef LINEVET_CUPS_FUNCTIONS

// "media-empty-error" and "media-empty-warning" are both "media-empty".
bool ReasonIs(std::string_view reason, std::string_view keyword) {
  if (!reason.starts_with(keyword)) return false;
  std::string_view rest = reason.substr(keyword.size());
  return rest.empty() || rest == "-error" || rest == "-warning" || rest == "-report";
}

constexpr std::string_view kPaperOutReasons[] = {"media-empty", "media-needed"};
constexpr std::string_view kOffLineReasons[] = {"offline", "timed-out", "shutdown"};

bool IsAnyOf(std::string_view reason, std::span<const std::string_view> keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](std::string_view keyword) { return ReasonIs(reason, keyword); });
}

// Any other reason of error severity ("media-jam-error", "other-error", ...); "offline-error"
// stays off line.
bool IsPrinterError(std::string_view reason) {
  return reason.ends_with("-error") && !IsAnyOf(reason, kPaperOutReasons) &&
         !IsAnyOf(reason, kOffLineReasons);
}

template <typename Predicate>
bool AnyReason(const SpoolerPrinterState& printer, Predicate holds) {
  return std::any_of(printer.reasons.begin(), printer.reasons.end(),
                     [&](const std::string& reason) { return holds(reason); });
}

std::optional<SpoolerPrinterState> ReadSpoolerState(const CupsLibrary& cups, const char* queue) {
  char uri[HTTP_MAX_URI];
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                        cups.ippPort(), "/printers/%s", queue);
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state",
                                        "printer-state-reasons"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                     nullptr, kWanted);
  ipp_t* response = cups.cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (response == nullptr || cups.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    cups.ippDelete(response);
    return std::nullopt;
  }
  SpoolerPrinterState printer;
  if (ipp_attribute_t* a =
          cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    printer.accepting_jobs = cups.ippGetBoolean(a, 0) != 0;
  if (ipp_attribute_t* a = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
    printer.state = cups.ippGetInteger(a, 0);
  if (ipp_attribute_t* a =
          cups.ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < cups.ippGetCount(a); ++i) {
      if (const char* reason = cups.ippGetString(a, i, nullptr))
        printer.reasons.emplace_back(reason);
    }
  }
  cups.ippDelete(response);
  return printer;
}

PrinterFault CurrentSpoolerFault(const CupsLibrary& cups, const std::string& queue) {
  std::optional<SpoolerPrinterState> printer = ReadSpoolerState(cups, queue.c_str());
  return printer ? FaultOfSpoolerState(*printer) : PrinterFault::kNone;
}

// One raw job on the spooler's default destination, streamed in chunks.
class SpoolerJob : public PrinterDevice {
 public:
  // A job whose queue was already faulted at open: nothing is sent, the first byte gets the
  // fault.
  SpoolerJob(const CupsLibrary& cups, std::string queue, PrinterFault fault)
      : cups_(cups), queue_(std::move(queue)), fault_(fault) {}
  SpoolerJob(const CupsLibrary& cups, std::string queue, http_t* http, int job_id)
      : cups_(cups), queue_(std::move(queue)), http_(http), job_id_(job_id) {
    chunk_.reserve(kChunkBytes);
  }
  ~SpoolerJob() override { Abandon(); }

  PrinterFault WriteByte(unsigned char byte) override {
    if (fault_ != PrinterFault::kNone) return fault_;
    chunk_.push_back(byte);
    if (chunk_.size() >= kChunkBytes) return HandOver();
    return PrinterFault::kNone;
  }

  PrinterFault Close() override {
    // After a fault the channel has had its one error; the job is only released.
    if (fault_ != PrinterFault::kNone) {
      Abandon();
      return PrinterFault::kNone;
    }
    if (!chunk_.empty() && HandOver() != PrinterFault::kNone) return fault_;
    ipp_status_t status = cups_.cupsFinishDocument(http_, queue_.c_str());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      Fail(PrinterFault::kOther);
      return fault_;
    }
    cups_.httpClose(http_);
    http_ = nullptr;
    return PrinterFault::kNone;
  }

 private:
  PrinterFault HandOver() {
    if (PrinterFault fault = CurrentSpoolerFault(cups_, queue_); fault != PrinterFault::kNone) {
      Fail(fault);
      return fault_;
    }
    http_status_t status = cups_.cupsWriteRequestData(
        http_, reinterpret_cast<const char*>(chunk_.data()), chunk_.size());
    chunk_.clear();
    if (status != HTTP_STATUS_CONTINUE) Fail(PrinterFault::kOther);
    return fault_;
  }

  // The queue's own state names the fault better than a broken stream does.
  void Fail(PrinterFault fallback) {
    PrinterFault from_state = CurrentSpoolerFault(cups_, queue_);
    fault_ = from_state != PrinterFault::kNone ? from_state : fallback;
    Abandon();
  }

  // An unfinished report must not print later: the job is cancelled.
  void Abandon() {
    if (http_ == nullptr) return;
    cups_.httpClose(http_);
    http_ = nullptr;
    cups_.cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), job_id_, 0);
  }

  const CupsLibrary& cups_;
  std::string queue_;
  http_t* http_ = nullptr;
  int job_id_ = 0;
  std::vector<unsigned char> chunk_;
  PrinterFault fault_ = PrinterFault::kNone;
};

// A local printer device written one byte per write().
class LocalPrinter : public PrinterDevice {
 public:
  LocalPrinter(int fd, std::chrono::milliseconds byte_wait) : fd_(fd), byte_wait_(byte_wait) {}
  ~LocalPrinter() override { Release(); }

  PrinterFault WriteByte(unsigned char byte) override {
    if (fault_ != PrinterFault::kNone || fd_ < 0) return fault_;
    auto deadline = std::chrono::steady_clock::now() + byte_wait_;
    for (;;) {
      ssize_t written = write(fd_, &byte, 1);
      if (written == 1) return PrinterFault::kNone;
      if (written < 0 && errno == EINTR) continue;
      if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fault_ = PrinterFault::kUnavailable;
        pollfd ready{fd_, POLLOUT, 0};
        // Some drivers always report ready; a short pause keeps that from spinning.
        if (poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 20))) > 0) {
          timespec pause{0, 1000000};
          nanosleep(&pause, nullptr);
        }
        continue;
      }
      int error = errno;
      int status = 0;
      bool has_status = ioctl(fd_, LPGETSTATUS, &status) == 0;
      return fault_ = FaultOfLocalWrite(has_status, status, error);
    }
  }

  PrinterFault Close() override {
    bool failed = Release();
    return failed && fault_ == PrinterFault::kNone ? PrinterFault::kOther : PrinterFault::kNone;
  }

 private:
  // True when the close itself failed.
  bool Release() {
    if (fd_ < 0) return false;
    int result = close(fd_);
    fd_ = -1;
    return result != 0 && errno != EINTR;
  }

  int fd_;
  std::chrono::milliseconds byte_wait_;
  PrinterFault fault_ = PrinterFault::kNone;
};

}  // namespace

// Where several conditions hold, paper out comes before a printer error, and that before off
// line, as the critical-condition table orders them.
PrinterFault FaultOfSpoolerState(const SpoolerPrinterState& printer) {
  auto is = [](std::span<const std::string_view> keywords) {
    return [keywords](std::string_view reason) { return IsAnyOf(reason, keywords); };
  };
  if (AnyReason(printer, is(kPaperOutReasons))) return PrinterFault::kOutOfPaper;
  if (AnyReason(printer, IsPrinterError)) return PrinterFault::kWriteFault;
  if (printer.state == kStateStopped || AnyReason(printer, is(kOffLineReasons)))
    return PrinterFault::kNotReady;
  return PrinterFault::kNone;
}

PrinterFault FaultOfLocalWrite(bool has_status, int status, int error) {
  if (has_status) {
    if (status & LP_POUTPA) return PrinterFault::kOutOfPaper;
    if (!(status & LP_PERRORP)) return PrinterFault::kWriteFault;
    if (!(status & LP_PSELECD)) return PrinterFault::kNotReady;
  }
  // The parallel-port driver reports paper out this way when asked to abort on errors.
  if (error == ENOSPC) return PrinterFault::kOutOfPaper;
  return PrinterFault::kOther;
}

RealPrinterPort::RealPrinterPort(std::string device_path, bool use_spooler,
                                 std::chrono::milliseconds byte_wait)
    : device_path_(std::move(device_path)), use_spooler_(use_spooler), byte_wait_(byte_wait) {}

std::unique_ptr<PrinterDevice> RealPrinterPort::Open(PrinterFault& fault) {
  fault = PrinterFault::kNone;
  if (use_spooler_) {
    bool has_default = false;
    std::unique_ptr<PrinterDevice> job = OpenSpoolerJob(fault, has_default);
    if (has_default) return job;
  }
  return OpenLocalDevice(fault);
}

std::unique_ptr<PrinterDevice> RealPrinterPort::OpenSpoolerJob(PrinterFault& fault,
                                                               bool& has_default) {
  // Without the spooler's client library there is no spooler to ask.
  has_default = false;
  const CupsLibrary* library = LoadCups();
  if (library == nullptr) return nullptr;
  const CupsLibrary& cups = *library;
  cups_dest_t* dest = cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  has_default = dest != nullptr;
  if (dest == nullptr) return nullptr;
  std::string queue = dest->name;
  cups.cupsFreeDests(1, dest);

  std::optional<SpoolerPrinterState> printer = ReadSpoolerState(cups, queue.c_str());
  if (printer && !printer->accepting_jobs) {
    fault = PrinterFault::kUnavailable;
    return nullptr;
  }
  if (printer) {
    if (PrinterFault pending = FaultOfSpoolerState(*printer); pending != PrinterFault::kNone)
      return std::make_unique<SpoolerJob>(cups, std::move(queue), pending);
  }

  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                   cups.cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (http == nullptr) {
    fault = PrinterFault::kUnavailable;
    return nullptr;
  }
  int job_id = cups.cupsCreateJob(http, queue.c_str(), kJobTitle, 0, nullptr);
  if (job_id == 0) {
    cups.httpClose(http);
    fault = PrinterFault::kUnavailable;
    return nullptr;
  }
  // From here the job is owned by the device, which cancels it if it is never finished.
  auto job = std::make_unique<SpoolerJob>(cups, queue, http, job_id);
  if (cups.cupsStartDocument(http, queue.c_str(), job_id, kJobTitle, CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE) {
    fault = PrinterFault::kUnavailable;
    return nullptr;
  }
  return job;
}

std::unique_ptr<PrinterDevice> RealPrinterPort::OpenLocalDevice(PrinterFault& fault) {
  fault = PrinterFault::kUnavailable;
  struct stat info {};
  if (stat(device_path_.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return nullptr;
  // Non-blocking so that an off-line printer cannot hold the open; O_NOCTTY because the device
  // may be a terminal line.
  int fd = open(device_path_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Faults come back from write() instead of the driver waiting them out; other devices
  // refuse the request, which changes nothing.
  ioctl(fd, LPABORT, 1);
  fault = PrinterFault::kNone;
  return std::make_unique<LocalPrinter>(fd, byte_wait_);
}

}  // namespace linevet::platform
