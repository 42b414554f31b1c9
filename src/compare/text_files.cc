#include "compare/text_files.h"

#include <memory>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "failure/file_error.h"
#include "names/canonical_name.h"
#include "names/dos_pattern.h"
#include "names/short_name.h"
#include "reading/input_channel.h"

namespace linevet::compare {
namespace {

using platform::EntryType;
using platform::FileKind;
using platform::FsError;

constexpr failure::FileRequest kLookup = failure::FileRequest::kLookup;

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The answers of a search that finds no file; any other failure leaves the name's existence
// unknown, which is never a name that is not there.
bool NotThere(FsError error) {
  return error == FsError::kNotFound || error == FsError::kPathNotFound ||
         error == FsError::kNotRegular;
}

}  // namespace

TextFiles::TextFiles(platform::FileSystem& files, names::NameLookup& names, ChannelTable& channels)
    : files_(files), names_(names), channels_(channels) {}

void TextFiles::BuildCanonical(std::string_view name) {
  if (names_.LinuxNames()) {
    if (!drive_checked_) names::CheckDrive(files_);
    names::BuildLinuxName(name, pending_.canonical);
  } else {
    names::BuildCanonicalName(name, files_, !drive_checked_, pending_.canonical);
  }
  drive_checked_ = true;
}

bool TextFiles::BuildLinuxFileName(std::string_view name, std::size_t directory_length) {
  if (directory_length > name.size()) {
    BuildCanonical(name);
    if (pending_.canonical.is_pattern) Raise(kBadFileName);
    return !pending_.canonical.unnamable;
  }
  BuildCanonical(name.substr(0, directory_length));
  names::CanonicalName& canonical = pending_.canonical;
  const std::string_view file = name.substr(directory_length);
  if (canonical.unnamable || file.size() > names::kMaxLinuxNameLength ||
      file.find_first_of("/\\") != std::string_view::npos) {
    return false;
  }
  if (canonical.components.empty() || !canonical.components.back().empty()) {
    canonical.components.emplace_back();
  }
  canonical.components.back().assign(file);
  return true;
}

void TextFiles::CheckDriveAgain() {
  if (drive_checked_) names::CheckDrive(files_);
}

TextFiles::~TextFiles() { DropPending(); }

void TextFiles::DropPending() {
  if (pending_.opened.handle >= 0) files_.Close(pending_.opened.handle);
  pending_.opened.handle = -1;
  pending_.held = false;
}

Text TextFiles::FirstMatchingFile(std::string_view name, std::size_t directory_length) {
  DropPending();
  Text found = FindFirstMatch(name, directory_length);
  if (found.empty()) CheckDriveAgain();
  return found;
}

Text TextFiles::FindFirstMatch(std::string_view name, std::size_t directory_length) {
  const names::CanonicalName& canonical = pending_.canonical;
  if (names_.LinuxNames()) {
    // No pattern search: a directory is no file, and a name no directory holds is not there.
    if (!BuildLinuxFileName(name, directory_length) || canonical.components.empty() ||
        canonical.components.back().empty()) {
      // Nowhere a file of that name could be made either.
      pending_.opened.error = FsError::kNotRegular;
      pending_.opened.path.clear();
      return "";
    }
  } else {
    names_in_directory_.Build(name, directory_length, files_, !drive_checked_, pending_.canonical);
    drive_checked_ = true;
    if (canonical.is_pattern || canonical.components.empty() ||
        canonical.components.back().empty()) {
      return FindFirstPatternMatch();
    }
  }
  // The open is the test: OpenInput of the same name takes over what it opened, and reports an
  // open of the file that was refused.
  names::NameLookup::Opened& opened = pending_.opened;
  names_.OpenRegular(canonical.components, opened);
  if (opened.handle < 0 && opened.status.kind != FileKind::kRegular) {
    if (NotThere(opened.error)) return "";
    Raise(failure::FileError(opened.error, kLookup));
  }
  pending_.name.assign(name);
  pending_.held = true;
  if (names_.LinuxNames()) {
    const std::string_view path = opened.path;
    return Text(path.substr(path.rfind('/') + 1));
  }
  return canonical.components.back();
}

Text TextFiles::FindFirstPatternMatch() {
  const std::vector<Text>& components = pending_.canonical.components;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (HasWildcard(components[i])) return "";
  }
  pending_.pattern.assign(components.empty() || components.back().empty() ? "*.*"
                                                                          : components.back());
  names::NameLookup::Found& directory = pending_.directory;
  names_.FindDirectoryOf(components, directory);
  if (directory.error != FsError::kNone) {
    if (NotThere(directory.error)) return "";
    Raise(failure::FileError(directory.error, kLookup));
  }
  Text found;
  FsError failure = FsError::kNone;
  // The search stops at the first match, as a directory search does.
  const FsError read =
      files_.ForEachEntry(directory.directory, [&](std::string_view entry, EntryType type) {
        if (!names::IsShortName(entry) || !names::MatchesShortName(pending_.pattern, entry)) {
          return true;
        }
        if (type == EntryType::kUnknown) {
          pending_.entry.assign(entry);
          const platform::FileStatus status = files_.StatusAt(directory.directory, pending_.entry);
          if (status.error != FsError::kNone) {
            failure = status.error;
            return false;
          }
          if (status.kind != FileKind::kRegular) return true;
        } else if (type != EntryType::kRegular) {
          return true;
        }
        found = UpperCase(entry);
        return false;
      });
  if (failure != FsError::kNone) Raise(failure::FileError(failure, kLookup));
  // A directory gone since holds no match; a failing device or a refused listing is a failure.
  if (read != FsError::kNone && read != FsError::kNotFound && read != FsError::kPathNotFound) {
    Raise(failure::FileError(read, kLookup));
  }
  return found;
}

void TextFiles::OpenInput(std::string_view name, int channel) {
  if (!ChannelTable::ValidNumber(channel) || name.empty()) Raise(kBadFileNameOrNumber);
  const bool looked_up = pending_.held && pending_.name == name;
  if (!looked_up) {
    DropPending();
    BuildCanonical(name);
    if (pending_.canonical.is_pattern) Raise(kBadFileName);
    if (pending_.canonical.unnamable) Raise(kFileNotFound);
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
  auto input =
      std::make_unique<InputChannel>(files_, opened.handle, identity, opened.status.size, rules_);
  opened.handle = -1;  // the channel's now
  channels_.Bind(channel, std::move(input));
  if (watch_ != nullptr) watch_->InputOpened(identity);
  const auto number = static_cast<std::size_t>(channel);
  if (opened_paths_.size() <= number) opened_paths_.resize(number + 1);
  opened_paths_[number].assign(opened.path);
}

void TextFiles::Anticipate(std::string_view base, std::string_view extension) const {
  // Only a name that is its own short form: any other is left to the lookup itself.
  char name[12];
  if (base.empty() || base.size() > 8 || extension.size() > 4) return;
  std::size_t length = 0;
  for (const std::string_view part : {base, extension}) {
    for (const char c : part) name[length++] = UpperCaseByte(c);
  }
  names_.Anticipate({name, length});
}

Text TextFiles::DirectoryAsFound(std::string_view path) {
  DropPending();
  names::CanonicalName& canonical = pending_.canonical;
  BuildCanonical(path);
  if (canonical.components.empty() || !canonical.components.back().empty()) {
    canonical.components.emplace_back();
  }
  names::NameLookup::Found& found = pending_.directory;
  names_.FindDirectoryOf(canonical.components, found);
  Text shown = found.path;
  if (shown.empty()) return "./";
  if (shown.back() != '/') shown += '/';
  return shown;
}

std::string_view TextFiles::MissingFilePath() const {
  const names::NameLookup::Opened& opened = pending_.opened;
  const names::CanonicalName& canonical = pending_.canonical;
  if (canonical.is_pattern || canonical.components.empty() || canonical.components.back().empty() ||
      opened.handle >= 0) {
    return {};
  }
  if (opened.error != FsError::kNotFound && opened.error != FsError::kPathNotFound) return {};
  return opened.path;
}

void TextFiles::RaiseNoReader(const Channel* bound) {
  Raise(bound == nullptr ? kBadFileNameOrNumber : kInputPastEndOfFile);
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
