// The input side of the numbered channels: existence test, open, line reading, end test, close.
#pragma once

#include <initializer_list>
#include <string_view>

#include "common/channel_table.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/name_lookup.h"

namespace linevet::compare {

class TextFiles {
 public:
  TextFiles(platform::FileSystem& files, platform::NameLookup& names, ChannelTable& channels);

  // The upper-case name and extension of the first ordinary file that matches the name or
  // pattern; "" when nothing matches or the directory does not exist.
  Text FirstMatchingFile(std::string_view name);
  void OpenInput(std::string_view name, int channel);
  Text ReadLine(int channel);
  // The same, into a text whose storage is reused from line to line.
  void ReadLine(int channel, Text& line);
  bool AtEnd(int channel);
  // Channels that are not open are passed over.
  void CloseChannels(std::initializer_list<int> channels);

 private:
  platform::FileSystem& files_;
  platform::NameLookup& names_;
  ChannelTable& channels_;
};

}  // namespace linevet::compare
