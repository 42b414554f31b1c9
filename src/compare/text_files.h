// The input side of the numbered channels: existence test, open, line reading, end test, close.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_table.h"
#include "common/text.h"
#include "names/canonical_name.h"
#include "names/name_lookup.h"
#include "platform/file_system.h"
#include "reading/input_channel.h"

namespace linevet::compare {

using reading::InputChannel;

// Told each file the run opens for reading: the output files keep clear of them.
class InputWatch {
 public:
  virtual ~InputWatch() = default;
  virtual void InputOpened(const FileIdentity& input) = 0;
};

class TextFiles {
 public:
  TextFiles(platform::FileSystem& files, names::NameLookup& names, ChannelTable& channels);
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // The upper-case name and extension of the first ordinary file that matches the name or
  // pattern; "" when nothing matches or the directory does not exist. A name's test opens the
  // file it finds, for OpenInput of the same name to take over: so a file gone since its
  // directory was read is passed over, and the test and the open are one call. Only a spelling
  // known to be a regular file is opened.
  //
  // Under Linux names (the lookup's) a name is a Linux path as BuildLinuxName takes it, and the
  // answer its last component as found; a pattern raises 64 "Bad file name". With
  // directory_length, the bytes before it are a directory and the rest is one name in it, not
  // found when no directory can hold it (it holds a separator, or is too long); under DOS names
  // directory_length changes nothing.
  Text FirstMatchingFile(std::string_view name,
                         std::size_t directory_length = std::string_view::npos);
  void OpenInput(std::string_view name, int channel);
  bool AtEnd(int channel);
  // The reader of an input channel, for a caller that reads it line after line: its AtEnd and
  // NextLine without looking the channel up each time. Raises 52 "Bad file name or number" for a
  // channel that is not open and 62 "Input past end of file" for one open for output.
  InputChannel& Reader(int channel) {
    Channel* bound = channels_.Get(channel);
    if (bound == nullptr || bound->IsOutput()) RaiseNoReader(bound);
    // Input channels are bound by OpenInput alone, so one not for output is an InputChannel.
    return *static_cast<InputChannel*>(bound);
  }
  // The file an input channel opened last, as found on disk, relative to C:\ ("src/calc.prg"),
  // or under Linux names absolute when it was named so; kept after the channel closes.
  std::string_view OpenedPath(int channel) const {
    const auto number = static_cast<std::size_t>(channel);
    if (channel < 0 || number >= opened_paths_.size()) return {};
    return opened_paths_[number];
  }
  // After a name's test found no file: where it would be, from C:\ as on disk ("src/HELP.PRG");
  // empty for a pattern, or when something that is no file holds the name.
  std::string_view MissingFilePath() const;
  // watch (or nobody, with nullptr) is told of every input opened from now on.
  void WatchInputs(InputWatch* watch) { watch_ = watch; }
  bool LinuxNames() const { return names_.LinuxNames(); }
  // The rules of every input channel opened from now on.
  void SetLineRules(reading::LineRules rules) { rules_ = rules; }
  // Under Linux names: the directory a path names (answer 3), as found on disk and ending in
  // "/" ("src/", "/home/me/src/", "./" for C:\ itself); as far as it is found, then as given.
  Text DirectoryAsFound(std::string_view path);
  // Channels that are not open are passed over.
  void CloseChannels(std::initializer_list<int> channels);
  // A hint that a file named base and extension ("CALC", ".PRG") is looked for next, in the
  // directory of the last lookup; it changes nothing but how soon that lookup is answered.
  void Anticipate(std::string_view base, std::string_view extension) const;

 private:
  // What the existence test of a name opened, for OpenInput of the same name; kept from name to
  // name so that its storage is reused.
  struct Pending {
    bool held = false;  // opened is the lookup of name, waiting for its OpenInput
    Text name;
    names::CanonicalName canonical;
    names::NameLookup::Opened opened;
    // A pattern's search: its directory, the pattern and the entry of unknown type in hand.
    names::NameLookup::Found directory;
    Text pattern;
    std::string entry;
  };
  [[noreturn]] static void RaiseNoReader(const Channel* bound);
  // Closes what a lookup left open.
  void DropPending();
  // The canonical name into pending_, the drive's medium asked for once per run.
  void BuildCanonical(std::string_view name);
  // Under Linux names, the same for a file in a directory (FirstMatchingFile); false when no
  // directory can hold such a name.
  bool BuildLinuxFileName(std::string_view name, std::size_t directory_length);
  Text FindFirstMatch(std::string_view name, std::size_t directory_length);
  Text FindFirstPatternMatch();
  // After a miss or a failed open: a drive that lost its medium since it was asked raises what
  // asking it at every name would have raised.
  void CheckDriveAgain();

  platform::FileSystem& files_;
  names::NameLookup& names_;
  ChannelTable& channels_;
  bool drive_checked_ = false;
  reading::LineRules rules_;
  Pending pending_;
  names::CanonicalNameBuilder names_in_directory_;
  // Channel number -> the path from C:\ of the file it opened last.
  std::vector<std::string> opened_paths_;
  InputWatch* watch_ = nullptr;
};

}  // namespace linevet::compare
