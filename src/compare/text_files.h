// The input side of the numbered channels: existence test, open, line reading, end test, close.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_table.h"
#include "common/text.h"
#include "compare/input_channel.h"
#include "names/canonical_name.h"
#include "names/name_lookup.h"
#include "platform/file_system.h"

namespace linevet::compare {

class TextFiles {
 public:
  TextFiles(platform::FileSystem& files, names::NameLookup& names, ChannelTable& channels);
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // The upper-case name and extension of the first ordinary file that matches the name or
  // pattern; "" when nothing matches or the directory does not exist.
  Text FirstMatchingFile(std::string_view name);
  void OpenInput(std::string_view name, int channel);
  Text ReadLine(int channel);
  bool AtEnd(int channel);
  // The reader of an input channel, for a caller that reads it line after line: AtEnd and
  // ReadLine without looking the channel up each time. Raises as ReadLine does.
  InputChannel& Reader(int channel);
  // The file an input channel opened last, as found on the host, relative to the root
  // directory ("src/calc.prg"); kept after the channel closes.
  std::string_view OpenedPath(int channel) const;
  // Channels that are not open are passed over.
  void CloseChannels(std::initializer_list<int> channels);

 private:
  // What the existence test of a name opened, for OpenInput of the same name; kept from name to
  // name so that its storage is reused.
  struct Pending {
    bool held = false;  // opened is the lookup of name, waiting for its OpenInput
    Text name;
    names::CanonicalName canonical;
    names::NameLookup::Opened opened;
  };
  // Closes what a lookup left open.
  void DropPending();
  // The canonical name into pending_, the drive's medium asked for once per run.
  void BuildCanonical(std::string_view name);
  Text FindFirstMatch(std::string_view name);
  Text FindFirstPatternMatch();
  // After a miss or a failed open: a drive that lost its medium since it was asked raises what
  // asking it at every name would have raised.
  void CheckDriveAgain();

  platform::FileSystem& files_;
  names::NameLookup& names_;
  ChannelTable& channels_;
  const std::string root_;  // C:\, for the drive's check
  bool drive_checked_ = false;
  Pending pending_;
  // Channel number -> the host path it opened last.
  std::vector<std::string> opened_paths_;
};

}  // namespace linevet::compare
