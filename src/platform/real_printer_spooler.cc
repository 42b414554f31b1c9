#include "platform/real_printer_spooler.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/real_printer_cups.h"
#include "platform/real_printer_queue_state.h"

namespace linevet::platform {
namespace {

// Bytes gathered before they go to the spooler's HTTP stream; the queue's state is read before
// each hand-over, so this also bounds how late a fault is noticed.
constexpr std::size_t kChunkBytes = 4096;
constexpr int kConnectTimeoutMs = 30000;
constexpr const char* kJobTitle = "LINEVET";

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

}  // namespace

std::unique_ptr<PrinterDevice> OpenSpoolerJob(PrinterFault& fault, bool& has_default) {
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

}  // namespace linevet::platform
