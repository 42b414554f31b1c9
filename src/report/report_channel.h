// Channel 3: the one path by which the comparison list leaves the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/channel_table.h"
#include "common/run_records.h"
#include "names/name_lookup.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace linevet::report {

class ReportDestination;

enum class LineEnd { kStayOnLine, kEndLine };

class ReportChannel {
 public:
  static constexpr int kChannelNumber = 3;

  // Without the terminal, a terminal on standard output counts as 80 columns wide, in a
  // character set other than UTF-8.
  ReportChannel(platform::StandardStreams& streams, platform::FileSystem& files,
                names::NameLookup& names, platform::PrinterPort& printer, ChannelTable& channels,
                const platform::Terminal* terminal = nullptr);

  // Binds channel 3 in the channel table on the destination of the mode; any value other than
  // Printer and File is the screen.
  void Open(OutputMode mode);
  // 1 to 255, 255 meaning unlimited; only the printer takes a width.
  void SetWidth(int width);
  void WriteText(std::string_view text, LineEnd end);
  void WriteInteger(std::int64_t value, LineEnd end);
  // Never ends the line and is never moved to a new one.
  void WriteField(std::int64_t value, int n);
  // What CloseAll does for channel 3.
  void Close();

 private:
  // The destination bound on channel 3; raises when the channel is not open.
  ReportDestination& Destination();

  platform::StandardStreams& streams_;
  const platform::Terminal* terminal_;
  platform::FileSystem& files_;
  names::NameLookup& names_;
  platform::PrinterPort& printer_;
  ChannelTable& channels_;
};

// Blank or "-", the digits, one blank.
Text PlainInteger(std::int64_t value);
// Right-aligned in n characters; "%" and the whole number when it does not fit.
Text FieldText(std::int64_t value, int n);

}  // namespace linevet::report
