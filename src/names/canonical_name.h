// The completed DOS form of a file name: drive, full directory path and 8.3 name, upper case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/file_system.h"

namespace linevet::names {

// The longest completed name the file system takes, drive and colon included.
inline constexpr std::size_t kMaxCanonicalLength = 129;
// The longest name of one file a Linux directory holds (NAME_MAX).
inline constexpr std::size_t kMaxLinuxNameLength = 255;
// Under Linux names, the first component of an absolute name: no name in a directory is "/".
inline constexpr std::string_view kSystemRoot = "/";

struct CanonicalName {
  char drive = 'C';
  // From the root down, upper case. The last one is empty when the name ended in a separator or
  // named only a drive.
  std::vector<Text> components;
  bool is_pattern = false;  // holds "*" or "?"
  // Under Linux names: a component no directory can hold (longer than kMaxLinuxNameLength).
  bool unnamable = false;
};

// Builds the canonical name of a name as typed into a name whose storage is reused; it holds
// nothing of use after a raise. Drive C: is the only drive; its current directory is "\".
// Raises 64 "Bad file name" for a name that breaks the short-name rules and 68 "Device
// unavailable" for another drive; with check_drive, the drive's medium is checked first
// (CheckDrive).
void BuildCanonicalName(std::string_view name, platform::FileSystem& files, bool check_drive,
                        CanonicalName& into);

// BuildCanonicalName for one file after another in the same directory, as the comparison names
// each procedure's file: the directory's part, the bytes before directory_length, is completed
// once while it stays the same. Only a directory's part of two bytes or more that ends in a
// separator, followed by one name (no separator, neither "." nor ".."), is kept; any other name
// is completed whole.
class CanonicalNameBuilder {
 public:
  void Build(std::string_view name, std::size_t directory_length, platform::FileSystem& files,
             bool check_drive, CanonicalName& into);

 private:
  bool held_ = false;
  Text directory_;  // as typed
  // Of directory_ alone, so its last component is the empty one after the separator.
  CanonicalName completed_;
};

// The same under Linux names, which raises nothing: the components as given, in their letter
// case; kSystemRoot first for an absolute name; "." dropped and ".." kept, as the directories
// themselves take them; "/" and "\\" both separate, several in a row as one. The last component
// is empty when the name ends in a separator.
void BuildLinuxName(std::string_view name, CanonicalName& into);

// Asks drive C:'s free space: its device conditions raise their own errors, any other refusal
// 68 "Device unavailable".
void CheckDrive(platform::FileSystem& files);

}  // namespace linevet::names
