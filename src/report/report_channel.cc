#include "report/report_channel.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "common/run_time_error.h"
#include "common/text.h"
#include "report/report_destination.h"

namespace linevet::report {
namespace {

// Room for the text of any 64-bit integer as the items write it.
using NumberText = std::array<char, 24>;

// Blank or "-", the digits, one blank. Built on the stack: a report writes two or three numbers
// for each procedure and each pair it lists.
std::string_view PlainInteger(std::int64_t value, NumberText& text) {
  char* at = text.data();
  if (value >= 0) *at++ = ' ';
  at = std::to_chars(at, text.data() + text.size(), value).ptr;
  *at++ = ' ';
  return {text.data(), static_cast<std::size_t>(at - text.data())};
}

// Right-aligned in n characters; "%" and the whole number when it does not fit.
std::string_view FieldText(std::int64_t value, int n, NumberText& text, Text& wide) {
  NumberText digits;
  const auto length = static_cast<std::size_t>(
      std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
  const std::string_view number(digits.data(), length);
  if (n > 0 && length <= static_cast<std::size_t>(n)) {
    const auto width = static_cast<std::size_t>(n);
    if (width > text.size()) {
      wide.assign(width - length, ' ');
      wide.append(number);
      return wide;
    }
    std::memset(text.data(), ' ', width - length);
    std::memcpy(text.data() + width - length, digits.data(), length);
    return {text.data(), width};
  }
  text[0] = '%';
  std::memcpy(text.data() + 1, digits.data(), length);
  return {text.data(), length + 1};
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
  NumberText text;
  WriteText(PlainInteger(value, text), end);
}

void ReportChannel::WriteField(std::int64_t value, int n) {
  ReportDestination& destination = Destination();
  NumberText text;
  Text wide;
  destination.Put(FieldText(value, n, text, wide));
  destination.EndItem();
}

std::size_t ReportChannel::Columns(std::string_view text) { return Destination().Columns(text); }

}  // namespace linevet::report
