#include "common/run_time_error.h"
#include "report/report_destination.h"

namespace linevet::report {
namespace {

// Standard output gathers the bytes and writes them at line ends, so handing over whole items
// keeps the byte order of one write per byte at a fraction of the system calls.
class ScreenOutput : public ReportDestination {
 public:
  explicit ScreenOutput(platform::StandardStreams& streams) : streams_(streams) {}

  void Put(std::string_view bytes) override {
    // The console cannot fail on a PC; a failed standard output must still not pass as success.
    if (!streams_.Write(bytes)) Raise(kDeviceIoError);
  }
  void PutLineEnd() override { Put("\r\n"); }
  void Close() override {}

 private:
  platform::StandardStreams& streams_;
};

}  // namespace

std::unique_ptr<ReportDestination> OpenScreen(platform::StandardStreams& streams) {
  return std::make_unique<ScreenOutput>(streams);
}

}  // namespace linevet::report
