#include "reading/input_channel.h"

#include "common/text.h"
#include "reading/instructions.h"
#include "reading/kept_storage.h"

namespace linevet::reading {

void* InputChannel::operator new(std::size_t size) { return TakeKeptStorage(size); }

void InputChannel::operator delete(void* storage, std::size_t size) {
  GiveBackKeptStorage(storage, size);
}

InputChannel::InputChannel(platform::FileSystem& files, platform::FileHandle handle,
                           FileIdentity identity, std::uint64_t size, LineRules rules)
    : files_(files),
      handle_(handle),
      tabs_are_blanks_(rules.tabs_are_blanks),
      identity_(identity),
      buffer_(files, handle, size, rules.editor_lines) {}

InputChannel::~InputChannel() {
  if (open_) files_.Close(handle_);
}

void InputChannel::Close() {
  if (!open_) return;
  open_ = false;
  // Nothing was written through it, so nothing is lost when its close fails.
  files_.Close(handle_);
}

bool InputChannel::SignificantLineBeyondTable(std::string_view& line, std::int64_t& lines) {
  while (true) {
    table_.PassTail(buffer_, lines);
    if (AtEnd()) return false;
    reader_.DecideAhead(buffer_);
    if (TableAhead()) {
      if (NextTabledLine(line, lines)) return true;
      continue;
    }
    line = TrimmedView(NextLine(), tabs_are_blanks_);
    ++lines;
    if (!line.empty() && line.front() != '*') return true;
  }
}

bool InputChannel::BuildTable() {
  table_.Drop();
  if (buffer_.Position() >= buffer_.NextNul()) return false;
  const Kernels& kernels = ActiveKernels();
  return kernels.table_builders[reader_.LinuxFile()](table_, buffer_,
                                                     kernels.masks.lines[tabs_are_blanks_]);
}

}  // namespace linevet::reading
