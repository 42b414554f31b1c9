// Channel 3: the one path by which the comparison list leaves the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/channel_table.h"
#include "common/output_mode.h"
#include "report/destinations.h"
#include "report/list_item.h"

namespace linevet::report {

class ReportDestination;

class ReportChannel {
 public:
  static constexpr int kChannelNumber = 3;

  // Channel 3 of channels, which Open binds on one of the destinations.
  ReportChannel(const Destinations& destinations, ChannelTable& channels);

  // Binds channel 3 in the channel table on the destination of the mode; any value other than
  // Printer and File is the screen.
  void Open(OutputMode mode);
  // 1 to 255, 255 meaning unlimited; only the printer takes a width.
  void SetWidth(int width);
  void WriteText(std::string_view text, LineEnd end);
  void WriteInteger(std::int64_t value, LineEnd end);
  // Never ends the line and is never moved to a new one.
  void WriteField(std::int64_t value, int n);
  // The items in turn, each as WriteText or (a field) WriteField writes it: a line of the list
  // in one call, the destination looked up once.
  void WriteItems(std::span<const ListItem> items);

  // Room for the text of a number as an item shows it.
  using NumberText = std::array<char, 24>;
  // The items of WriteInteger and WriteField, their text in text; a field is at most 24 wide.
  static ListItem Integer(std::int64_t value, LineEnd end, NumberText& text);
  static ListItem Field(std::int64_t value, int n, NumberText& text);

  // The columns the text takes on the destination: cells on a terminal's screen (a UTF-8 name
  // shown as itself), bytes everywhere else.
  std::size_t Columns(std::string_view text);

 private:
  // The destination bound on channel 3; raises when the channel is not open.
  ReportDestination& Destination();

  Destinations destinations_;
  ChannelTable& channels_;
};

}  // namespace linevet::report
