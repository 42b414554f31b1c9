#include "report/report_channel.h"

#include <memory>
#include <string>

#include "common/run_time_error.h"
#include "common/text.h"
#include "report/report_destination.h"

namespace linevet::report {
namespace {

// Blank or "-", the digits, one blank.
Text PlainInteger(std::int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits + ' ' : ' ' + digits + ' ';
}

// Right-aligned in n characters; "%" and the whole number when it does not fit.
Text FieldText(std::int64_t value, int n) {
  std::string digits = std::to_string(value);
  if (n > 0 && digits.size() <= static_cast<std::size_t>(n)) {
    return std::string(static_cast<std::size_t>(n) - digits.size(), ' ') + digits;
  }
  return '%' + digits;
}

}  // namespace

ReportChannel::ReportChannel(const Destinations& destinations, ChannelTable& channels)
    : destinations_(destinations), channels_(channels) {}

void ReportChannel::Open(OutputMode mode) {
  if (channels_.IsBound(kChannelNumber)) Raise(kFileAlreadyOpen);
  std::unique_ptr<ReportDestination> destination;
  switch (mode) {
    case OutputMode::kPrinter:
      destination = OpenPrinter(destinations_.printer);
      break;
    case OutputMode::kFile:
      destination = OpenListFile(destinations_.files, destinations_.names, channels_);
      break;
    default:
      destination = OpenScreen(destinations_.screen, destinations_.terminal);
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
  destination.EndItem();
}

void ReportChannel::WriteInteger(std::int64_t value, LineEnd end) {
  WriteText(PlainInteger(value), end);
}

void ReportChannel::WriteField(std::int64_t value, int n) {
  ReportDestination& destination = Destination();
  destination.Put(FieldText(value, n));
  destination.EndItem();
}

std::size_t ReportChannel::Columns(std::string_view text) { return Destination().Columns(text); }

}  // namespace linevet::report
