#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include "common/run_time_error.h"
#include "failure/file_error.h"
#include "report/report_destination.h"

namespace linevet::report {
namespace {

using platform::FsError;

constexpr std::size_t kBufferSize = 512;
constexpr const char* kListFileName = "LINEVET.LST";
constexpr std::string_view kLineEnd = "\r\n";

constexpr failure::FileRequest kOpen = failure::FileRequest::kOpenOutput;
constexpr failure::FileRequest kWrite = failure::FileRequest::kWrite;

class ListFile : public ReportDestination {
 public:
  ListFile(platform::FileSystem& files, platform::FileHandle handle, FileIdentity identity)
      : files_(files), handle_(handle), identity_(identity) {}

  ~ListFile() override {
    if (open_) files_.Close(handle_);
  }

  std::optional<FileIdentity> Identity() const override { return identity_; }

  void Put(std::string_view bytes) override {
    if (!open_) Raise(kBadFileNameOrNumber);
    Append(bytes);
  }

  void PutLineEnd() override { Put(kLineEnd); }

  // Nothing but the bytes matters to a file: the items are copied in turn.
  void PutItems(std::span<const ListItem> items) override {
    if (!open_) Raise(kBadFileNameOrNumber);
    for (const ListItem& item : items) {
      Append(item.text);
      if (item.end == LineEnd::kEndLine) Append(kLineEnd);
    }
  }

  // Adds nothing: no end-of-file byte, no line end.
  void Close() override {
    if (!open_) return;  // a failed write-out has closed it already
    WriteOut(buffer_.data(), count_);
    count_ = 0;
    open_ = false;
    FsError error = files_.Close(handle_);
    if (error != FsError::kNone) Raise(failure::FileError(error, kWrite));
  }

 private:
  void Append(std::string_view bytes) {
    if (bytes.size() <= kBufferSize - count_) {
      if (bytes.empty()) return;  // an empty view may hold no address
      std::memcpy(buffer_.data() + count_, bytes.data(), bytes.size());
      count_ += bytes.size();
      return;
    }
    AppendBeyondBuffer(bytes);
  }

  // Fills the buffer and writes it out; a rest of a whole buffer or more goes out at once.
  void AppendBeyondBuffer(std::string_view bytes) {
    while (!bytes.empty()) {
      if (count_ == kBufferSize) {
        WriteOut(buffer_.data(), count_);
        count_ = 0;
        if (bytes.size() >= kBufferSize) {
          WriteOut(bytes.data(), bytes.size());
          return;
        }
      }
      std::size_t part = std::min(bytes.size(), kBufferSize - count_);
      std::memcpy(buffer_.data() + count_, bytes.data(), part);
      count_ += part;
      bytes.remove_prefix(part);
    }
  }

  // The old contents go at the first write-out, so a run that fails before it leaves them.
  void WriteOut(const char* data, std::size_t size) {
    if (!cut_) {
      if (FsError error = files_.TruncateToZero(handle_); error != FsError::kNone) Fail(error);
      cut_ = true;
    }
    if (size == 0) return;
    platform::IoResult result = files_.Write(handle_, data, size);
    if (result.error != FsError::kNone) Fail(result.error);
    if (result.bytes < size) Fail(FsError::kNoSpace);
  }

  // The file keeps what reached it; the handle and its lock go at once, so closing the channel
  // later finds nothing to do and cannot fail a second time.
  [[noreturn]] void Fail(FsError error) {
    open_ = false;
    files_.Close(handle_);
    Raise(failure::FileError(error, kWrite));
  }

  platform::FileSystem& files_;
  platform::FileHandle handle_;
  FileIdentity identity_;
  bool open_ = true;
  bool cut_ = false;
  std::array<char, kBufferSize> buffer_{};
  std::size_t count_ = 0;
};

}  // namespace

std::unique_ptr<ReportDestination> OpenListFile(platform::FileSystem& files,
                                                names::NameLookup& names,
                                                const ChannelTable& channels) {
  names::NameLookup::Found found;
  names.FindAny({kListFileName}, found);
  if (found.error != FsError::kNone && found.error != FsError::kNotFound) {
    Raise(failure::FileError(found.error, kOpen));
  }
  const platform::DirectoryHandle directory = found.directory;
  const std::string& name = found.name;
  platform::WriteOpenResult opened = files.OpenOrCreateForWritingAt(directory, name);
  if (opened.error != FsError::kNone) Raise(failure::FileError(opened.error, kOpen));
  // Nothing of a failed open stays behind: a file this run made goes with the handle.
  auto release = [&] {
    if (opened.created) {
      files.DiscardCreated(opened.handle, directory, name);
    } else {
      files.Close(opened.handle);
    }
  };

  // Checked on what was opened, so a name swapped in since cannot slip past.
  platform::FileStatus held = files.StatusOf(opened.handle);
  if (held.error != FsError::kNone) {
    release();
    Raise(failure::FileError(held.error, kOpen));
  }
  const FileIdentity identity{held.device, held.inode};
  // The procedure file, or the file standard output writes the dialogue and any report line to.
  platform::FileStatus output = files.StandardOutputStatus();
  if (channels.HoldsFile(identity, false) ||
      (output.kind == platform::FileKind::kRegular &&
       FileIdentity{output.device, output.inode} == identity)) {
    release();
    Raise(kFileAlreadyOpen);
  }
  // Read-only for its owner: refused as the system refuses a file it may not write.
  if (!held.owner_writable) {
    release();
    Raise(failure::FileError(FsError::kAccessDenied, kOpen));
  }

  if (FsError error = files.LockForWriting(opened.handle, directory, name);
      error != FsError::kNone) {
    // The file another run holds is that run's now, even if this one created it.
    if (error == FsError::kLockConflict) {
      files.Close(opened.handle);
    } else {
      release();
    }
    Raise(failure::FileError(error, kOpen));
  }
  return std::make_unique<ListFile>(files, opened.handle, identity);
}

}  // namespace linevet::report
