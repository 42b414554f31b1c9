#include <string>

#include "common/run_time_error.h"
#include "report/report_destination.h"

namespace linevet::report {
namespace {

// Bytes a terminal shows or moves by as the PC's screen did; every other control byte could
// start a sequence the terminal would act on.
bool ShownAsIs(unsigned char byte) {
  if (byte >= 32) return byte != 127;
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == '\a';
}

// Redirected standard output gathers the bytes into blocks and receives them unchanged. A
// terminal gets each item as it is written, so that a procedure's prefix is up while its
// comparison runs, and text from a file cannot reach it as control sequences.
class ScreenOutput : public ReportDestination {
 public:
  explicit ScreenOutput(platform::StandardStreams& streams)
      : streams_(streams), terminal_(streams.OutputIsTerminal()) {}

  void Put(std::string_view bytes) override {
    if (!terminal_) return Send(bytes);
    shown_.assign(bytes);
    for (char& c : shown_) {
      if (!ShownAsIs(static_cast<unsigned char>(c))) c = '?';
    }
    Send(shown_);
    if (!streams_.Flush()) Raise(kDeviceIoError);
  }
  void PutLineEnd() override { Put("\r\n"); }
  void Close() override {}

 private:
  // The console cannot fail on a PC; a failed standard output must still not pass as success.
  void Send(std::string_view bytes) {
    if (!streams_.Write(bytes)) Raise(kDeviceIoError);
  }

  platform::StandardStreams& streams_;
  bool terminal_;
  std::string shown_;
};

}  // namespace

std::unique_ptr<ReportDestination> OpenScreen(platform::StandardStreams& streams) {
  return std::make_unique<ScreenOutput>(streams);
}

}  // namespace linevet::report
