// Channel 3: the one path by which the comparison list leaves the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/channel_table.h"
#include "common/output_mode.h"
#include "report/destinations.h"

namespace linevet::report {

class ReportDestination;

enum class LineEnd { kStayOnLine, kEndLine };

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
