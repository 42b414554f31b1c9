#include "compare/text_files.h"

#include <memory>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "compare/canonical_name.h"
#include "compare/dos_pattern.h"
#include "compare/input_channel.h"
#include "failure/critical_condition.h"

namespace linevet::compare {
namespace {

using platform::FileKind;
using platform::FsError;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::string Child(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

ErrorNumber OpenRefusal(FsError error) {
  switch (error) {
    case FsError::kNotFound:
      return kFileNotFound;
    case FsError::kPathNotFound:
      return kPathNotFound;
    case FsError::kTooManyFiles:
      return kTooManyFiles;
    case FsError::kLockConflict:
      return kPermissionDenied;
    case FsError::kAccessDenied:
    case FsError::kNotRegular:
      return kPathFileAccessError;
    default:
      return kFileNotFound;
  }
}

}  // namespace

TextFiles::TextFiles(platform::FileSystem& files, platform::NameLookup& names,
                     ChannelTable& channels)
    : files_(files), names_(names), channels_(channels) {}

CanonicalName TextFiles::Canonical(std::string_view name) {
  CanonicalName canonical = BuildCanonicalName(name, files_, !drive_checked_);
  drive_checked_ = true;
  return canonical;
}

void TextFiles::CheckDriveAgain() {
  if (drive_checked_) CheckDrive(files_);
}

Text TextFiles::FirstMatchingFile(std::string_view name) {
  Text found = FindFirstMatch(name);
  if (found.empty()) CheckDriveAgain();
  return found;
}

Text TextFiles::FindFirstMatch(std::string_view name) {
  CanonicalName canonical = Canonical(name);
  std::vector<Text> directory = canonical.components;
  Text last;
  if (!directory.empty()) {
    last = directory.back();
    directory.pop_back();
  }
  if (last.empty()) last = "*.*";
  for (const Text& component : directory) {
    if (HasWildcard(component)) return "";
  }

  if (!HasWildcard(last)) {
    std::vector<Text> components = directory;
    components.push_back(last);
    platform::FileStatus status = names_.Find(components).status;
    failure::RaiseIfCritical(status.error);
    return status.kind == FileKind::kRegular ? last : "";
  }

  std::string host_directory = names_.DirectoryPath(directory);
  Text found;
  // The search stops at the first match, as a directory search does.
  files_.ForEachName(host_directory, [&](std::string_view entry) {
    if (!platform::IsShortName(entry) || !MatchesShortName(last, entry)) return true;
    platform::FileStatus status = files_.Status(Child(host_directory, std::string(entry)));
    failure::RaiseIfCritical(status.error);
    if (status.kind != FileKind::kRegular) return true;
    found = UpperCase(entry);
    return false;
  });
  return found;
}

void TextFiles::OpenInput(std::string_view name, int channel) {
  if (!ChannelTable::ValidNumber(channel) || name.empty()) Raise(kBadFileNameOrNumber);
  CanonicalName canonical = Canonical(name);
  if (canonical.is_pattern) Raise(kBadFileName);
  if (channels_.IsBound(channel)) Raise(kFileAlreadyOpen);

  auto [host, status] = names_.Find(canonical.components);
  failure::RaiseIfCritical(status.error);
  if (status.kind != FileKind::kMissing &&
      channels_.HoldsFile(FileIdentity{status.device, status.inode}, true)) {
    Raise(kFileAlreadyOpen);
  }

  platform::OpenResult opened = files_.OpenForReading(host);
  if (opened.error != FsError::kNone) {
    failure::RaiseIfCritical(opened.error);
    CheckDriveAgain();
    Raise(OpenRefusal(opened.error));
  }
  // The identity of what was opened, not of what was tested: the file may have been replaced.
  platform::FileStatus held = files_.StatusOf(opened.handle);
  auto input = std::make_unique<InputChannel>(
      files_, opened.handle, FileIdentity{held.device, held.inode}, held.size, canonical.Form());
  if (held.error != FsError::kNone) {
    input.reset();
    failure::RaiseIfCritical(held.error);
    Raise(kPathFileAccessError);
  }
  if (channels_.HoldsFile(FileIdentity{held.device, held.inode}, true)) Raise(kFileAlreadyOpen);
  channels_.Bind(channel, std::move(input));
}

// Input channels are bound by OpenInput alone, so a channel that is not for output is an
// InputChannel.
void TextFiles::ReadLine(int channel, Text& line) {
  Channel* bound = channels_.Get(channel);
  if (bound == nullptr) Raise(kBadFileNameOrNumber);
  if (bound->IsOutput()) Raise(kInputPastEndOfFile);
  static_cast<InputChannel*>(bound)->ReadLine(line);
}

Text TextFiles::ReadLine(int channel) {
  Text line;
  ReadLine(channel, line);
  return line;
}

bool TextFiles::AtEnd(int channel) {
  Channel* bound = channels_.Get(channel);
  if (bound == nullptr) Raise(kBadFileNameOrNumber);
  if (bound->IsOutput()) Raise(kBadFileMode);
  return static_cast<InputChannel*>(bound)->AtEnd();
}

void TextFiles::CloseChannels(std::initializer_list<int> channels) {
  for (int channel : channels) {
    if (channels_.IsBound(channel)) channels_.Close(channel);
  }
}

}  // namespace linevet::compare
