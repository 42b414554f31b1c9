#include "compare/text_files.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "compare/input_channel.h"
#include "failure/critical_condition.h"
#include "names/canonical_name.h"
#include "names/dos_pattern.h"
#include "names/short_name.h"

namespace linevet::compare {
namespace {

using platform::FileKind;
using platform::FsError;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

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

TextFiles::TextFiles(platform::FileSystem& files, names::NameLookup& names, ChannelTable& channels)
    : files_(files), names_(names), channels_(channels) {}

names::CanonicalName TextFiles::Canonical(std::string_view name) {
  names::CanonicalName canonical = names::BuildCanonicalName(name, files_, !drive_checked_);
  drive_checked_ = true;
  return canonical;
}

void TextFiles::CheckDriveAgain() {
  if (drive_checked_) names::CheckDrive(files_);
}

TextFiles::~TextFiles() { DropPending(); }

Text TextFiles::FirstMatchingFile(std::string_view name) {
  DropPending();
  Text found = FindFirstMatch(name);
  if (found.empty()) CheckDriveAgain();
  return found;
}

Text TextFiles::FindFirstMatch(std::string_view name) {
  names::CanonicalName canonical = Canonical(name);
  if (!canonical.is_pattern && !canonical.components.empty() &&
      !canonical.components.back().empty()) {
    // The open is the test: OpenInput of the same name takes over what it opened.
    Text last = canonical.components.back();
    Pending found{Text(name), std::move(canonical), {}, true};
    found.opened = names_.OpenRegular(found.canonical.components);
    failure::RaiseIfCritical(found.opened.error);
    failure::RaiseIfCritical(found.opened.status.error);
    if (found.opened.status.kind != FileKind::kRegular) return "";
    pending_.emplace(std::move(found));
    return last;
  }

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

  const names::NameLookup::Found found_directory = names_.DirectoryPath(directory);
  failure::RaiseIfCritical(found_directory.status.error);
  const std::string& host_directory = found_directory.host_path;
  Text found;
  // The search stops at the first match, as a directory search does.
  FsError read = files_.ForEachName(host_directory, [&](std::string_view entry) {
    if (!names::IsShortName(entry) || !names::MatchesShortName(last, entry)) return true;
    platform::FileStatus status = files_.Status(names::HostChild(host_directory, entry));
    failure::RaiseIfCritical(status.error);
    if (status.kind != FileKind::kRegular) return true;
    found = UpperCase(entry);
    return false;
  });
  // A missing directory holds no match; a failing device is a failure.
  failure::RaiseIfCritical(read);
  return found;
}

void TextFiles::OpenInput(std::string_view name, int channel) {
  if (!ChannelTable::ValidNumber(channel) || name.empty()) Raise(kBadFileNameOrNumber);
  std::optional<Pending> taken = TakePending(name);
  if (!taken) {
    names::CanonicalName canonical = Canonical(name);
    if (canonical.is_pattern) Raise(kBadFileName);
    taken.emplace(Pending{Text(name), std::move(canonical), {}, false});
  }
  Pending& pending = *taken;
  names::NameLookup::Opened& opened = pending.opened;
  // Closed on every way out but the binding.
  struct CloseOnExit {
    platform::FileSystem& files;
    platform::FileHandle& handle;
    ~CloseOnExit() {
      if (handle >= 0) files.Close(handle);
    }
  } guard{files_, opened.handle};
  if (channels_.IsBound(channel)) Raise(kFileAlreadyOpen);
  if (!pending.looked_up) opened = names_.OpenRegular(pending.canonical.components);
  failure::RaiseIfCritical(opened.error);
  failure::RaiseIfCritical(opened.status.error);
  // The file open for output on another channel is told before any lock conflict with it.
  const FileIdentity identity{opened.status.device, opened.status.inode};
  if (opened.status.kind != FileKind::kMissing && channels_.HoldsFile(identity, true)) {
    Raise(kFileAlreadyOpen);
  }
  if (opened.handle < 0) {
    CheckDriveAgain();
    Raise(OpenRefusal(RefusalOf(opened)));
  }
  if (FsError error = files_.LockForReading(opened.handle); error != FsError::kNone) {
    failure::RaiseIfCritical(error);
    Raise(OpenRefusal(error));
  }
  auto input = std::make_unique<InputChannel>(files_, opened.handle, identity, opened.status.size);
  opened.handle = -1;  // the channel's now
  channels_.Bind(channel, std::move(input));
}

std::optional<TextFiles::Pending> TextFiles::TakePending(std::string_view name) {
  std::optional<Pending> taken;
  if (pending_ && pending_->name == name) {
    taken = std::move(pending_);
    pending_.reset();
  }
  DropPending();
  return taken;
}

void TextFiles::DropPending() {
  if (pending_ && pending_->opened.handle >= 0) files_.Close(pending_->opened.handle);
  pending_.reset();
}

FsError TextFiles::RefusalOf(const names::NameLookup::Opened& opened) {
  if (opened.error != FsError::kNotFound) return opened.error;
  // The open does not tell a missing directory on the way from a missing file.
  std::string::size_type slash = opened.host_path.rfind('/');
  if (slash == std::string::npos) return FsError::kNotFound;
  std::string parent = slash == 0 ? "/" : opened.host_path.substr(0, slash);
  return files_.Status(parent).kind == FileKind::kDirectory ? FsError::kNotFound
                                                            : FsError::kPathNotFound;
}

// Input channels are bound by OpenInput alone, so a channel that is not for output is an
// InputChannel.
InputChannel& TextFiles::Reader(int channel) {
  Channel* bound = channels_.Get(channel);
  if (bound == nullptr) Raise(kBadFileNameOrNumber);
  if (bound->IsOutput()) Raise(kInputPastEndOfFile);
  return *static_cast<InputChannel*>(bound);
}

void TextFiles::ReadLine(int channel, Text& line) { Reader(channel).ReadLine(line); }

void TextFiles::ReadLineWithoutLeadingBlanks(int channel, Text& line) {
  Reader(channel).ReadLineWithoutLeadingBlanks(line);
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
