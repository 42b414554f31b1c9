// The three destinations of the report channel, each bound in the channel table as channel 3.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "common/channel_table.h"
#include "names/name_lookup.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "report/list_item.h"

namespace linevet::report {

class ReportDestination : public Channel {
 public:
  static constexpr int kUnlimitedWidth = 255;

  bool IsOutput() const override { return true; }
  std::optional<FileIdentity> Identity() const override { return std::nullopt; }

  virtual void SetWidth(int /*width*/) {}
  // The fit rule, before a text or integer item of this many bytes.
  virtual void BeginItem(std::size_t /*length*/) {}
  virtual void Put(std::string_view bytes) = 0;
  virtual void PutLineEnd() = 0;
  // After each item (text, integer or field) with its line end: a terminal shows it now.
  virtual void EndItem() {}
  // The columns a text takes where this destination shows it: its bytes, or on a terminal's
  // screen its cells.
  virtual std::size_t Columns(std::string_view text) { return text.size(); }
  // Each item in turn as above; a destination that takes the bytes as they come copies them
  // without the steps it has no use for.
  virtual void PutItems(std::span<const ListItem> items) {
    for (const ListItem& item : items) {
      if (!item.field) BeginItem(item.text.size());
      Put(item.text);
      if (item.end == LineEnd::kEndLine) PutLineEnd();
      EndItem();
    }
  }
};

// The terminal, when there is one, tells how standard output is shown when it is a terminal.
std::unique_ptr<ReportDestination> OpenScreen(platform::StandardStreams& streams,
                                              platform::Terminal* terminal);
std::unique_ptr<ReportDestination> OpenPrinter(platform::PrinterPort& port);
// LINEVET.LST in C:\; channels tells whether this run already holds the file.
std::unique_ptr<ReportDestination> OpenListFile(platform::FileSystem& files,
                                                names::NameLookup& names,
                                                const ChannelTable& channels);

}  // namespace linevet::report
