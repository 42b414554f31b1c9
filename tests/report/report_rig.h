// A report channel wired to in-memory streams and printer, on the file system a test chooses.
#pragma once

#include <string>

#include "common/channel_table.h"
#include "common/run_time_error.h"
#include "names/name_lookup.h"
#include "report/report_channel.h"
#include "support/in_memory_printer.h"
#include "support/in_memory_streams.h"
#include "support/raised.h"

namespace linevet::testing {

struct ReportRig {
  explicit ReportRig(platform::FileSystem& files)
      : names(files), report(streams, files, names, printer, channels) {}

  InMemoryStreams streams{true, true};
  InMemoryPrinterPort printer;
  ChannelTable channels;
  names::NameLookup names;
  report::ReportChannel report;
};

// count bytes cycling through the printable letters and digits from first.
inline std::string Printable(std::size_t count, char first = 'A') {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string bytes;
  std::size_t start = kChars.find(first);
  for (std::size_t i = 0; i < count; ++i) bytes += kChars[(start + i) % kChars.size()];
  return bytes;
}

}  // namespace linevet::testing
