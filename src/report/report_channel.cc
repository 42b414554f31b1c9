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

using NumberText = ReportChannel::NumberText;

// Blank or "-", the digits, one blank. Built on the stack: a report writes two or three numbers
// for each procedure and each pair it lists.
std::string_view PlainInteger(std::int64_t value, NumberText& text) {
  char* at = text.data();
  if (value >= 0) *at++ = ' ';
  at = std::to_chars(at, text.data() + text.size(), value).ptr;
  *at++ = ' ';
  return {text.data(), static_cast<std::size_t>(at - text.data())};
}

// Right-aligned in n characters, n at most the text's size; "%" and the whole number when it
// does not fit. Written from the right, in place: two fields for each pair the list shows.
std::string_view FieldText(std::int64_t value, int n, NumberText& text) {
  std::memset(text.data(), ' ', text.size());
  char* const end = text.data() + text.size();
  char* at = end;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  const auto length = static_cast<std::size_t>(end - at);
  if (n > 0 && length <= static_cast<std::size_t>(n)) {
    const auto width = static_cast<std::size_t>(n);
    return {end - width, width};
  }
  *--at = '%';
  return {at, length + 1};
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

void ReportChannel::WriteItems(std::span<const ListItem> items) { Destination().PutItems(items); }

void ReportChannel::WriteText(std::string_view text, LineEnd end) {
  const ListItem item{text, end};
  WriteItems({&item, 1});
}

void ReportChannel::WriteInteger(std::int64_t value, LineEnd end) {
  NumberText text;
  WriteText(PlainInteger(value, text), end);
}

void ReportChannel::WriteField(std::int64_t value, int n) {
  NumberText text;
  const int width = static_cast<int>(text.size());
  if (n <= width) {
    const ListItem item = Field(value, n, text);
    return WriteItems({&item, 1});
  }
  // Wider than any number: the blanks before the widest field.
  Text wide(static_cast<std::size_t>(n - width), ' ');
  wide.append(FieldText(value, width, text));
  const ListItem item{wide, LineEnd::kStayOnLine, true};
  WriteItems({&item, 1});
}

ListItem ReportChannel::Integer(std::int64_t value, LineEnd end, NumberText& text) {
  return {PlainInteger(value, text), end};
}

ListItem ReportChannel::Field(std::int64_t value, int n, NumberText& text) {
  if (n > static_cast<int>(text.size())) Raise(kIllegalFunctionCall);
  return {FieldText(value, n, text), LineEnd::kStayOnLine, true};
}

std::size_t ReportChannel::Columns(std::string_view text) { return Destination().Columns(text); }

}  // namespace linevet::report
