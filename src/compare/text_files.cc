#include "compare/text_files.h"

#include <memory>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "compare/input_channel.h"
#include "failure/critical_condition.h"
#include "failure/file_error.h"
#include "names/canonical_name.h"
#include "names/dos_pattern.h"
#include "names/short_name.h"

namespace linevet::compare {
namespace {

using platform::FileKind;
using platform::FsError;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// A directory that may not be listed or searched leaves the name's existence unknown: that is a
// failure, never a name that is not there.
void RaiseIfLookupRefused(FsError error) {
  if (error == FsError::kAccessDenied) Raise(kPathFileAccessError);
}

}  // namespace

TextFiles::TextFiles(platform::FileSystem& files, names::NameLookup& names, ChannelTable& channels)
    : files_(files), names_(names), channels_(channels), root_(files.RootDirectory()) {}

void TextFiles::BuildCanonical(std::string_view name) {
  names::BuildCanonicalName(name, files_, !drive_checked_, pending_.canonical);
  drive_checked_ = true;
}

void TextFiles::CheckDriveAgain() {
  if (drive_checked_) names::CheckDrive(files_, root_);
}

TextFiles::~TextFiles() { DropPending(); }

void TextFiles::DropPending() {
  if (pending_.opened.handle >= 0) files_.Close(pending_.opened.handle);
  pending_.opened.handle = -1;
  pending_.held = false;
}

Text TextFiles::FirstMatchingFile(std::string_view name) {
  DropPending();
  Text found = FindFirstMatch(name);
  if (found.empty()) CheckDriveAgain();
  return found;
}

Text TextFiles::FindFirstMatch(std::string_view name) {
  BuildCanonical(name);
  const names::CanonicalName& canonical = pending_.canonical;
  if (canonical.is_pattern || canonical.components.empty() || canonical.components.back().empty()) {
    return FindFirstPatternMatch();
  }
  // The open is the test: OpenInput of the same name takes over what it opened.
  names::NameLookup::Opened& opened = pending_.opened;
  names_.OpenRegular(canonical.components, opened);
  failure::RaiseIfCritical(opened.error);
  failure::RaiseIfCritical(opened.status.error);
  RaiseIfLookupRefused(opened.status.error);
  if (opened.status.kind != FileKind::kRegular) return "";
  pending_.name.assign(name);
  pending_.held = true;
  return canonical.components.back();
}

Text TextFiles::FindFirstPatternMatch() {
  std::vector<Text> directory = pending_.canonical.components;
  Text last;
  if (!directory.empty()) {
    last = directory.back();
    directory.pop_back();
  }
  if (last.empty()) last = "*.*";
  for (const Text& component : directory) {
    if (HasWildcard(component)) return "";
  }

  const names::NameLookup::Found found_directory = names_.DirectoryPath(directory);
  failure::RaiseIfCritical(found_directory.status.error);
  RaiseIfLookupRefused(found_directory.status.error);
  const std::string& host_directory = found_directory.host_path;
  Text found;
  // The search stops at the first match, as a directory search does.
  FsError read = files_.ForEachName(host_directory, [&](std::string_view entry) {
    if (!names::IsShortName(entry) || !names::MatchesShortName(last, entry)) return true;
    platform::FileStatus status = files_.Status(names::HostChild(host_directory, entry));
    failure::RaiseIfCritical(status.error);
    RaiseIfLookupRefused(status.error);
    if (status.kind != FileKind::kRegular) return true;
    found = UpperCase(entry);
    return false;
  });
  // A missing directory holds no match; a failing device or a refused listing is a failure.
  failure::RaiseIfCritical(read);
  RaiseIfLookupRefused(read);
  return found;
}

void TextFiles::OpenInput(std::string_view name, int channel) {
  if (!ChannelTable::ValidNumber(channel) || name.empty()) Raise(kBadFileNameOrNumber);
  const bool looked_up = pending_.held && pending_.name == name;
  if (!looked_up) {
    DropPending();
    BuildCanonical(name);
    if (pending_.canonical.is_pattern) Raise(kBadFileName);
  }
  pending_.held = false;
  names::NameLookup::Opened& opened = pending_.opened;
  // Closed on every way out but the binding.
  struct CloseOnExit {
    platform::FileSystem& files;
    platform::FileHandle& handle;
    ~CloseOnExit() {
      if (handle >= 0) files.Close(handle);
      handle = -1;
    }
  } guard{files_, opened.handle};
  if (channels_.IsBound(channel)) Raise(kFileAlreadyOpen);
  if (!looked_up) names_.OpenRegular(pending_.canonical.components, opened);
  failure::RaiseIfCritical(opened.error);
  failure::RaiseIfCritical(opened.status.error);
  // The file open for output on another channel is told before any lock conflict with it.
  const FileIdentity identity{opened.status.device, opened.status.inode};
  if (opened.status.kind != FileKind::kMissing && channels_.HoldsFile(identity, true)) {
    Raise(kFileAlreadyOpen);
  }
  if (opened.handle < 0) {
    CheckDriveAgain();
    Raise(failure::FileError(opened.error, failure::FileRequest::kOpenInput));
  }
  if (FsError error = files_.LockForReading(opened.handle); error != FsError::kNone) {
    Raise(failure::FileError(error, failure::FileRequest::kOpenInput));
  }
  auto input = std::make_unique<InputChannel>(files_, opened.handle, identity, opened.status.size);
  opened.handle = -1;  // the channel's now
  channels_.Bind(channel, std::move(input));
  const auto number = static_cast<std::size_t>(channel);
  if (opened_paths_.size() <= number) opened_paths_.resize(number + 1);
  opened_paths_[number].assign(opened.host_path);
}

std::string_view TextFiles::OpenedPath(int channel) const {
  const auto number = static_cast<std::size_t>(channel);
  if (channel < 0 || number >= opened_paths_.size()) return {};
  std::string_view path = opened_paths_[number];
  // Every path the lookup builds starts with the root and a "/" (the root's own when it is "/").
  if (path.starts_with(root_)) {
    std::string_view rest = path.substr(root_.size());
    if (root_.ends_with('/')) return rest;
    if (rest.starts_with('/')) return rest.substr(1);
  }
  return path;
}

// Input channels are bound by OpenInput alone, so a channel that is not for output is an
// InputChannel.
InputChannel& TextFiles::Reader(int channel) {
  Channel* bound = channels_.Get(channel);
  if (bound == nullptr) Raise(kBadFileNameOrNumber);
  if (bound->IsOutput()) Raise(kInputPastEndOfFile);
  return *static_cast<InputChannel*>(bound);
}

Text TextFiles::ReadLine(int channel) { return Text(Reader(channel).NextLine()); }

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
