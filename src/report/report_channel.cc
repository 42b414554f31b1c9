#include "report/report_channel.h"

#include <memory>
#include <string>

#include "common/run_time_error.h"
#include "report/report_destination.h"

namespace linevet::report {

ReportChannel::ReportChannel(platform::StandardStreams& streams, platform::FileSystem& files,
                             names::NameLookup& names, platform::PrinterPort& printer,
                             ChannelTable& channels, const platform::Terminal* terminal)
    : streams_(streams),
      terminal_(terminal),
      files_(files),
      names_(names),
      printer_(printer),
      channels_(channels) {}

void ReportChannel::Open(OutputMode mode) {
  if (channels_.IsBound(kChannelNumber)) Raise(kFileAlreadyOpen);
  std::unique_ptr<ReportDestination> destination;
  switch (mode) {
    case OutputMode::kPrinter:
      destination = OpenPrinter(printer_);
      break;
    case OutputMode::kFile:
      destination = OpenListFile(files_, names_, channels_);
      break;
    default:
      destination = OpenScreen(streams_, terminal_);
      break;
  }
  channels_.Bind(kChannelNumber, std::move(destination));
}

ReportDestination& ReportChannel::Destination() {
  // Looked up on every item: CloseAll frees the destination behind this object's back. Output
  // channels are bound by Open alone, so one that is for output is a ReportDestination.
  Channel* channel = channels_.Get(kChannelNumber);
  if (channel == nullptr || !channel->IsOutput()) Raise(kBadFileNameOrNumber);
  return *static_cast<ReportDestination*>(channel);
}

void ReportChannel::SetWidth(int width) {
  if (width < 1 || width > ReportDestination::kUnlimitedWidth) Raise(kIllegalFunctionCall);
  Destination().SetWidth(width);
}

void ReportChannel::WriteText(std::string_view text, LineEnd end) {
  ReportDestination& destination = Destination();
  destination.BeginItem(text.size());
  destination.Put(text);
  if (end == LineEnd::kEndLine) destination.PutLineEnd();
}

void ReportChannel::WriteInteger(std::int64_t value, LineEnd end) {
  WriteText(PlainInteger(value), end);
}

void ReportChannel::WriteField(std::int64_t value, int n) {
  Destination().Put(FieldText(value, n));
}

void ReportChannel::Close() { channels_.Close(kChannelNumber); }

Text PlainInteger(std::int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits + ' ' : ' ' + digits + ' ';
}

Text FieldText(std::int64_t value, int n) {
  std::string digits = std::to_string(value);
  if (n > 0 && digits.size() <= static_cast<std::size_t>(n)) {
    return std::string(static_cast<std::size_t>(n) - digits.size(), ' ') + digits;
  }
  return '%' + digits;
}

}  // namespace linevet::report
