#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "common/run_time_error.h"
#include "report/report_destination.h"
#include "report/teletype.h"

namespace linevet::report {
namespace {

constexpr int kScreenWidth = 80;

// Redirected standard output gathers the bytes into blocks and receives them unchanged. A
// terminal gets each item in one write as it is written, after what the console drew, so that a
// procedure's prefix is up while its comparison runs, shown as the PC's screen showed it: no text
// from a file reaches it as control sequences, and rows end at column 80 however wide the window
// is.
class ScreenOutput : public ReportDestination {
 public:
  ScreenOutput(platform::StandardStreams& streams, platform::Terminal* terminal)
      : streams_(streams), terminal_(terminal), shown_(streams.OutputIsTerminal()) {}

  void Put(std::string_view bytes) override {
    if (!shown_) return Send(bytes);
    FollowScreen();
    item_ += teletype_.Show(bytes);
  }
  void PutLineEnd() override { Put("\r\n"); }
  // Redirected, the bytes go as they come.
  void PutItems(std::span<const ListItem> items) override {
    if (shown_) return ReportDestination::PutItems(items);
    for (const ListItem& item : items) {
      Send(item.text);
      if (item.end == LineEnd::kEndLine) Send("\r\n");
    }
  }
  // An item reaches the terminal whole, in one write.
  void EndItem() override {
    if (!shown_) return;
    const std::string item = std::exchange(item_, {});
    if (terminal_) terminal_->Flush();
    Send(item);
    Flush();
  }
  std::size_t Columns(std::string_view text) override {
    if (!shown_) return text.size();
    FollowScreen();
    return teletype_.Cells(text);
  }
  // A standard output that already failed has had its one report.
  void Close() override {
    if (!failed_) Flush();
  }

 private:
  // The console cannot fail on a PC; a failed standard output must still not pass as success.
  void Send(std::string_view bytes) {
    if (!streams_.Write(bytes)) Fail();
  }
  void Flush() {
    if (!streams_.Flush()) Fail();
  }
  [[noreturn]] void Fail() {
    failed_ = true;
    Raise(kDeviceIoError);
  }

  // The window may be resized while the report runs. Only the controlling terminal's width is
  // known; another terminal counts as the PC's 80 columns.
  void FollowScreen() {
    const Charset charset = terminal_ ? terminal_->TextCharset() : Charset::kOther;
    const bool controlling = terminal_ && !streams_.OutputRedirected();
    const int columns = controlling ? terminal_->Columns() : 0;
    const int width = columns > 0 ? std::min(columns, kScreenWidth) : kScreenWidth;
    // Another terminal, or one that edits lines itself, turns an LF into CR LF.
    teletype_.SetScreen(charset, width, columns == 0 || columns > width,
                        controlling && terminal_->LineFeedKeepsColumn());
  }

  platform::StandardStreams& streams_;
  platform::Terminal* terminal_;
  bool shown_;
  bool failed_ = false;
  Teletype teletype_;
  std::string item_;
};

}  // namespace

std::unique_ptr<ReportDestination> OpenScreen(platform::StandardStreams& streams,
                                              platform::Terminal* terminal) {
  return std::make_unique<ScreenOutput>(streams, terminal);
}

}  // namespace linevet::report
