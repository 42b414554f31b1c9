// The input side of the numbered channels: existence test, open, line reading, end test, close.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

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
  // The same, into a text whose storage is reused from line to line.
  void ReadLine(int channel, Text& line);
  // The same without leading blanks, which still count toward the text space.
  void ReadLineWithoutLeadingBlanks(int channel, Text& line);
  bool AtEnd(int channel);
  // The reader of an input channel, for a caller that reads it line after line: AtEnd and
  // ReadLine without looking the channel up each time. Raises as ReadLine does.
  InputChannel& Reader(int channel);
  // Channels that are not open are passed over.
  void CloseChannels(std::initializer_list<int> channels);

 private:
  // What the existence test of a name opened, for OpenInput of the same name.
  struct Pending {
    Text name;
    names::CanonicalName canonical;
    names::NameLookup::Opened opened;
    bool looked_up = false;
  };
  // The pending lookup of this name, if any; any other is closed.
  std::optional<Pending> TakePending(std::string_view name);
  void DropPending();
  // The open's refusal, a missing directory on the way told apart.
  platform::FsError RefusalOf(const names::NameLookup::Opened& opened);
  // The canonical name, the drive's medium asked for once per run.
  names::CanonicalName Canonical(std::string_view name);
  Text FindFirstMatch(std::string_view name);
  // After a miss or a failed open: a drive that lost its medium since it was asked raises what
  // asking it at every name would have raised.
  void CheckDriveAgain();

  platform::FileSystem& files_;
  names::NameLookup& names_;
  ChannelTable& channels_;
  bool drive_checked_ = false;
  std::optional<Pending> pending_;
};

}  // namespace linevet::compare
