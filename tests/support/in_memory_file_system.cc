#include "in_memory_file_system.h"

#include <cerrno>

#include <algorithm>
#include <utility>

#include "platform/system_reason.h"

namespace linevet::testing {

using platform::FileHandle;
using platform::FileKind;
using platform::FileStatus;
using platform::FsError;
using platform::IoResult;

const char* InMemoryFileSystem::NameOf(Operation operation) {
  switch (operation) {
    case Operation::kOpenRead:
      return "open-read";
    case Operation::kOpenWrite:
      return "open-write";
    case Operation::kCreate:
      return "create";
    case Operation::kRead:
      return "read";
    case Operation::kWrite:
      return "write";
    case Operation::kTruncate:
      return "truncate";
    case Operation::kClose:
      return "close";
    case Operation::kQuerySpace:
      return "query-space";
    case Operation::kStatus:
      return "status";
    case Operation::kList:
      return "list";
    case Operation::kOpenDirectory:
      return "open-directory";
    case Operation::kLock:
      return "lock";
    case Operation::kRemove:
      return "remove";
    case Operation::kMakeReplacement:
      return "make-replacement";
    case Operation::kPutInPlace:
      return "put-in-place";
  }
  return "?";
}

namespace {

std::string ParentOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Normalised(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Child(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The kernel's limit of links followed in one lookup.
constexpr int kMaxLinks = 40;

}  // namespace

InMemoryFileSystem::InMemoryFileSystem(std::string root) : root_(Normalised(std::move(root))) {
  MakeNode(root_, NodeKind::kDirectory);
  directories_[root_handle_] = root_;
}

InMemoryFileSystem::Node& InMemoryFileSystem::MakeNode(const std::string& path, NodeKind kind) {
  std::string parent = ParentOf(path);
  if (!parent.empty() && parent != path && !nodes_.count(parent)) {
    MakeNode(parent, NodeKind::kDirectory);
  }
  auto& slot = nodes_[path];
  if (!slot) {
    slot = std::make_shared<Node>();
    slot->inode = next_inode_++;
    slot->order = next_order_++;
  }
  slot->kind = kind;
  return *slot;
}

void InMemoryFileSystem::AddDirectory(const std::string& path) {
  MakeNode(Normalised(path), NodeKind::kDirectory);
}

void InMemoryFileSystem::AddFile(const std::string& path, std::string bytes, bool owner_writable) {
  Node& node = MakeNode(Normalised(path), NodeKind::kRegular);
  node.bytes = std::move(bytes);
  node.owner_writable = owner_writable;
}

void InMemoryFileSystem::AddOther(const std::string& path) {
  MakeNode(Normalised(path), NodeKind::kOther);
}

void InMemoryFileSystem::AddLink(const std::string& path, const std::string& target) {
  MakeNode(Normalised(path), NodeKind::kLink).bytes = target;
}

void InMemoryFileSystem::AddHardLink(const std::string& path, const std::string& existing) {
  auto it = nodes_.find(Normalised(existing));
  if (it == nodes_.end()) return;
  MakeNode(ParentOf(Normalised(path)), NodeKind::kDirectory);
  nodes_[Normalised(path)] = it->second;
  ++it->second->links;
}

void InMemoryFileSystem::SetStart(const std::string& path) {
  start_handle_ = next_directory_++;
  directories_[start_handle_] = Normalised(path);
}

void InMemoryFileSystem::Remove(const std::string& path) {
  std::string prefix = Normalised(path) + "/";
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == Normalised(path) || it->first.starts_with(prefix)) {
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
}

void InMemoryFileSystem::SetOwnerWritable(const std::string& path, bool writable) {
  if (auto it = nodes_.find(path); it != nodes_.end()) it->second->owner_writable = writable;
}

void InMemoryFileSystem::SetDirectoryAccess(const std::string& path, bool listing, bool search) {
  if (auto it = nodes_.find(Normalised(path)); it != nodes_.end()) {
    it->second->listable = listing;
    it->second->searchable = search;
  }
}

void InMemoryFileSystem::LockByOtherProcess(const std::string& path, bool exclusive) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return;
  if (exclusive) {
    it->second->other_exclusive_lock = true;
  } else {
    ++it->second->other_shared_locks;
  }
}

void InMemoryFileSystem::UnlockByOtherProcess(const std::string& path) {
  if (auto it = nodes_.find(path); it != nodes_.end()) {
    it->second->other_exclusive_lock = false;
    it->second->other_shared_locks = 0;
  }
}

void InMemoryFileSystem::FailNth(Operation operation, int nth, FsError error, bool from_then_on) {
  nth_faults_.push_back({operation, nth - 1, error, from_then_on});
}

void InMemoryFileSystem::FailPath(const std::string& path, Operation operation, FsError error) {
  path_faults_.push_back({path, operation, error});
}

void InMemoryFileSystem::FailNthWith(Operation operation, int nth, int system_error) {
  nth_faults_.push_back(
      {operation, nth - 1, platform::ErrorFromErrno(system_error), false, system_error});
}

void InMemoryFileSystem::BeforeNext(Operation operation, std::function<void()> action) {
  before_next_[operation] = std::move(action);
}

int InMemoryFileSystem::SystemErrorOfFault(FsError fault) const {
  return last_system_error_ != 0 ? last_system_error_ : platform::SystemErrorOf(fault);
}

void InMemoryFileSystem::ClearFaults() {
  nth_faults_.clear();
  path_faults_.clear();
}

std::optional<std::string> InMemoryFileSystem::FileBytes(const std::string& path) const {
  auto it = nodes_.find(path);
  if (it == nodes_.end() || it->second->kind != NodeKind::kRegular) return std::nullopt;
  return it->second->bytes;
}

int InMemoryFileSystem::Calls(Operation operation) const {
  auto it = calls_.find(operation);
  return it == calls_.end() ? 0 : it->second;
}

FsError InMemoryFileSystem::Enter(Operation operation, const std::string& path,
                                  const std::string& detail) {
  ++calls_[operation];
  std::string line = std::string(NameOf(operation)) + " " + path;
  if (!detail.empty()) line += " " + detail;
  log_.push_back(std::move(line));
  if (auto hook = before_next_.find(operation); hook != before_next_.end()) {
    const std::function<void()> action = std::move(hook->second);
    before_next_.erase(hook);
    action();
  }
  last_system_error_ = 0;
  FsError injected = FsError::kNone;
  for (auto it = nth_faults_.begin(); it != nth_faults_.end();) {
    if (it->operation != operation) {
      ++it;
      continue;
    }
    if (it->remaining > 0) {
      --it->remaining;
      ++it;
      continue;
    }
    if (injected == FsError::kNone) {
      injected = it->error;
      last_system_error_ = it->system_error;
    }
    if (it->from_then_on) {
      ++it;
    } else {
      it = nth_faults_.erase(it);
    }
  }
  if (injected != FsError::kNone) return injected;
  for (const PathFault& fault : path_faults_) {
    if (fault.operation == operation && fault.path == path) return fault.error;
  }
  return FsError::kNone;
}

InMemoryFileSystem::Followed InMemoryFileSystem::Follow(const std::string& from,
                                                        const std::string& path) const {
  Followed followed;
  std::vector<std::string> rest;  // components still to walk, the next one last
  auto push_components = [&rest](const std::string& text) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (start <= text.size()) {
      std::string::size_type slash = text.find('/', start);
      if (slash == std::string::npos) slash = text.size();
      if (slash > start) pieces.push_back(text.substr(start, slash - start));
      start = slash + 1;
    }
    rest.insert(rest.end(), pieces.rbegin(), pieces.rend());
  };
  push_components(path);
  const bool absolute = path.starts_with("/") || !nodes_.count(from);
  std::string done = absolute ? "/" : from;
  std::shared_ptr<Node> node = nodes_.at(done);
  int links = 0;
  while (!rest.empty()) {
    if (node->kind != NodeKind::kDirectory) return {FsError::kPathNotFound, done, nullptr};
    if (!node->searchable) return {FsError::kAccessDenied, done, nullptr};
    std::string component = std::move(rest.back());
    rest.pop_back();
    if (component == ".") continue;
    if (component == "..") {
      // The parent of where the walk is, links on the way already followed.
      if (done != "/") done = ParentOf(done);
      node = nodes_.at(done);
      continue;
    }
    const std::string next = Child(done, component);
    auto it = nodes_.find(next);
    if (it == nodes_.end()) return {FsError::kNotFound, next, nullptr};
    if (it->second->kind == NodeKind::kLink) {
      if (++links > kMaxLinks) return {FsError::kNotRegular, next, nullptr};
      const std::string& target = it->second->bytes;
      if (target.starts_with("/")) {
        done.assign(1, '/');
        node = nodes_.at(done);
      }
      push_components(target);
      continue;
    }
    done = next;
    node = it->second;
  }
  followed.path = done;
  followed.node = node;
  return followed;
}

FsError InMemoryFileSystem::NameIn(platform::DirectoryHandle directory, const std::string& name,
                                   std::string& path) const {
  auto held = directories_.find(directory);
  if (held == directories_.end()) return FsError::kOther;  // EBADF
  path = Child(held->second, name);
  auto it = nodes_.find(held->second);
  if (it == nodes_.end()) return FsError::kNotFound;  // removed while held
  if (!it->second->searchable) return FsError::kAccessDenied;
  return FsError::kNone;
}

std::string InMemoryFileSystem::PathOf(platform::DirectoryHandle directory) const {
  auto held = directories_.find(directory);
  return held == directories_.end() ? "?" : held->second;
}

FileStatus InMemoryFileSystem::StatusOfNode(const Node& node) const {
  FileStatus status;
  status.kind = node.kind == NodeKind::kRegular     ? FileKind::kRegular
                : node.kind == NodeKind::kDirectory ? FileKind::kDirectory
                                                    : FileKind::kOther;
  status.owner_writable = node.owner_writable;
  status.device = 1;
  status.inode = node.inode;
  status.size = node.bytes.size();
  status.links = node.links;
  return status;
}

std::size_t InMemoryFileSystem::UsedBytes() const {
  std::size_t used = 0;
  for (const auto& [path, node] : nodes_) {
    if (node->kind == NodeKind::kRegular) used += node->bytes.size();
  }
  for (const auto& [number, handle] : handles_) {
    if (!handle.replaces.empty()) used += handle.node->bytes.size();
  }
  return used;
}

FileStatus InMemoryFileSystem::Status(const std::string& path) const { return StatusIn("/", path); }

FileStatus InMemoryFileSystem::StatusIn(const std::string& directory,
                                        const std::string& name) const {
  Followed followed = Follow(directory, name);
  if (followed.error == FsError::kNotRegular) {
    FileStatus loop;
    loop.kind = FileKind::kOther;
    return loop;
  }
  if (followed.error == FsError::kNotFound || followed.error == FsError::kPathNotFound) return {};
  if (followed.error != FsError::kNone) {
    FileStatus status;
    status.error = followed.error;
    return status;
  }
  return StatusOfNode(*followed.node);
}

FsError InMemoryFileSystem::QuerySpace(platform::DirectoryHandle directory) {
  const std::string path = PathOf(directory);
  if (FsError fault = Enter(Operation::kQuerySpace, path, ""); fault != FsError::kNone) {
    return fault;
  }
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return FsError::kNotFound;
  return FsError::kNone;
}

FileStatus InMemoryFileSystem::StatusAt(platform::DirectoryHandle directory,
                                        const std::string& name) {
  FileStatus status;
  std::string path;
  FsError denied = NameIn(directory, name, path);
  if (FsError fault = Enter(Operation::kStatus, path, ""); fault != FsError::kNone) {
    status.error = fault;
    return status;
  }
  if (denied == FsError::kNotFound) return status;
  if (denied != FsError::kNone) {
    status.error = denied;
    return status;
  }
  return StatusIn(PathOf(directory), name);
}

platform::OpenedDirectory InMemoryFileSystem::OpenDirectoryAt(platform::DirectoryHandle directory,
                                                              const std::string& name) {
  std::string path;
  FsError denied = NameIn(directory, name, path);
  if (FsError fault = Enter(Operation::kOpenDirectory, path, ""); fault != FsError::kNone) {
    return {fault, -1};
  }
  if (denied != FsError::kNone) return {denied, -1};
  // The parent and the root, as openat takes them.
  if (name == ".." || name == "/") {
    std::string path = "/";
    if (name == "..") {
      const std::string parent = ParentOf(PathOf(directory));
      if (!parent.empty()) path = parent;
    }
    platform::DirectoryHandle handle = next_directory_++;
    directories_[handle] = std::move(path);
    return {FsError::kNone, handle};
  }
  Followed followed = Follow(PathOf(directory), name);
  if (followed.error != FsError::kNone) return {followed.error, -1};
  if (followed.node->kind != NodeKind::kDirectory) return {FsError::kPathNotFound, -1};
  platform::DirectoryHandle handle = next_directory_++;
  directories_[handle] = followed.path;
  return {FsError::kNone, handle};
}

void InMemoryFileSystem::CloseDirectory(platform::DirectoryHandle directory) {
  if (directory != root_handle_) directories_.erase(directory);
}

FsError InMemoryFileSystem::ForEachEntry(
    platform::DirectoryHandle directory,
    const std::function<bool(std::string_view name, platform::EntryType type)>& visit) {
  const std::string path = PathOf(directory);
  if (FsError fault = Enter(Operation::kList, path, ""); fault != FsError::kNone) return fault;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return FsError::kNotFound;
  // Opening the directory to read it looks it up in itself: that needs search too.
  if (!it->second->listable || !it->second->searchable) return FsError::kAccessDenied;
  std::string prefix = path == "/" ? "/" : path + "/";
  struct Entry {
    std::uint64_t order;
    std::string name;
    platform::EntryType type;
  };
  std::vector<Entry> entries;
  for (const auto& [entry_path, node] : nodes_) {
    if (!entry_path.starts_with(prefix) || entry_path.size() == prefix.size()) continue;
    std::string name = entry_path.substr(prefix.size());
    if (name.find('/') != std::string::npos) continue;
    platform::EntryType type = platform::EntryType::kUnknown;
    if (!types_unknown_) {
      switch (node->kind) {
        case NodeKind::kRegular:
          type = platform::EntryType::kRegular;
          break;
        case NodeKind::kDirectory:
          type = platform::EntryType::kDirectory;
          break;
        case NodeKind::kOther:
          type = platform::EntryType::kOther;
          break;
        case NodeKind::kLink:
          break;
      }
    }
    entries.push_back({node->order, name, type});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (const Entry& entry : entries) {
    if (!visit(entry.name, entry.type)) break;
  }
  return FsError::kNone;
}

bool InMemoryFileSystem::LockConflicts(const std::shared_ptr<Node>& node, bool writing,
                                       FileHandle except) const {
  // Locks belong to open file descriptions, so this process's own handles conflict too.
  if (node->other_exclusive_lock || (writing && node->other_shared_locks > 0)) return true;
  for (const auto& [number, handle] : handles_) {
    if (number != except && handle.locked && handle.node == node && (writing || handle.writing)) {
      return true;
    }
  }
  return false;
}

platform::OpenedForReading InMemoryFileSystem::OpenToReadAt(platform::DirectoryHandle directory,
                                                            const std::string& name) {
  platform::OpenedForReading opened;
  std::string path;
  FsError denied = NameIn(directory, name, path);
  if (FsError fault = Enter(Operation::kOpenRead, path, ""); fault != FsError::kNone) {
    opened.error = fault;
    opened.system_error = SystemErrorOfFault(fault);
    return opened;
  }
  if (denied != FsError::kNone) {
    opened.error = denied;
    return opened;
  }
  Followed followed = Follow(PathOf(directory), name);
  if (followed.error != FsError::kNone) {
    // A link through a file leads nowhere.
    opened.error = followed.error == FsError::kPathNotFound ? FsError::kNotFound : followed.error;
    return opened;
  }
  opened.status = StatusOfNode(*followed.node);
  if (followed.node->kind != NodeKind::kRegular) {
    opened.error = FsError::kNotRegular;
    return opened;
  }
  opened.handle = next_handle_++;
  handles_[opened.handle] = Handle{path, followed.node, false, 0, false, {}};
  return opened;
}

FsError InMemoryFileSystem::LockForReading(FileHandle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return FsError::kOther;
  if (LockConflicts(it->second.node, false, handle)) return FsError::kLockConflict;
  it->second.locked = true;
  return FsError::kNone;
}

platform::WriteOpenResult InMemoryFileSystem::OpenOrCreateForWritingAt(
    platform::DirectoryHandle directory, const std::string& name) {
  std::string path;
  FsError denied = NameIn(directory, name, path);
  if (FsError fault = Enter(Operation::kOpenWrite, path, ""); fault != FsError::kNone) {
    return {fault, -1, false};
  }
  if (denied != FsError::kNone) {
    return {denied == FsError::kNotFound ? FsError::kPathNotFound : denied, -1, false};
  }
  bool created = false;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) {
    if (FsError fault = Enter(Operation::kCreate, path, ""); fault != FsError::kNone) {
      return {fault, -1, false};
    }
    MakeNode(path, NodeKind::kRegular);
    it = nodes_.find(path);
    created = true;
  } else if (it->second->kind == NodeKind::kLink) {
    return {FsError::kAccessDenied, -1, false};  // never followed
  } else if (it->second->kind != NodeKind::kRegular) {
    return {FsError::kNotRegular, -1, false};
  }
  FileHandle number = next_handle_++;
  handles_[number] = Handle{path, it->second, true, 0, false, {}};
  return {FsError::kNone, number, created};
}

FsError InMemoryFileSystem::LockForWriting(FileHandle handle, platform::DirectoryHandle directory,
                                           const std::string& name) {
  std::string path;
  NameIn(directory, name, path);
  if (FsError fault = Enter(Operation::kLock, path, ""); fault != FsError::kNone) return fault;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return FsError::kOther;
  if (LockConflicts(it->second.node, true, handle)) return FsError::kLockConflict;
  auto named = nodes_.find(path);
  if (named == nodes_.end() || named->second != it->second.node) return FsError::kLockConflict;
  it->second.locked = true;
  return FsError::kNone;
}

void InMemoryFileSystem::DiscardCreated(FileHandle handle, platform::DirectoryHandle directory,
                                        const std::string& name) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  std::shared_ptr<Node> node = it->second.node;
  handles_.erase(it);
  std::string path;
  NameIn(directory, name, path);
  // A failed removal leaves the file, as a refused unlink does.
  if (Enter(Operation::kRemove, path, "") != FsError::kNone) return;
  auto named = nodes_.find(path);
  if (named != nodes_.end() && named->second == node) nodes_.erase(named);
}

FileStatus InMemoryFileSystem::NameStatusAt(platform::DirectoryHandle directory,
                                            const std::string& name) {
  FileStatus status;
  std::string path;
  const bool top = name == "/";
  FsError denied = top ? FsError::kNone : NameIn(directory, name, path);
  if (FsError fault = Enter(Operation::kStatus, top ? name : path, ""); fault != FsError::kNone) {
    status.error = fault;
    status.system_error = SystemErrorOfFault(fault);
    return status;
  }
  if (top) return StatusOfNode(*nodes_.at(name));
  if (denied == FsError::kNotFound) return status;
  if (denied != FsError::kNone) {
    status.error = denied;
    status.system_error = platform::SystemErrorOf(denied);
    return status;
  }
  if (name.find('/') != std::string::npos) return StatusIn(PathOf(directory), name);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return status;
  if (it->second->kind == NodeKind::kLink) {
    status.kind = FileKind::kOther;
    status.symbolic_link = true;
    status.device = 1;
    status.inode = it->second->inode;
    return status;
  }
  return StatusOfNode(*it->second);
}

platform::Replacement InMemoryFileSystem::MakeReplacementAt(platform::DirectoryHandle directory,
                                                            const std::string& name) {
  std::string path;
  FsError denied = NameIn(directory, name, path);
  if (FsError fault = Enter(Operation::kMakeReplacement, path, ""); fault != FsError::kNone) {
    return {SystemErrorOfFault(fault), -1};
  }
  if (denied != FsError::kNone) return {platform::SystemErrorOf(denied), -1};
  if (name.size() > 255) return {ENAMETOOLONG, -1};
  auto node = std::make_shared<Node>();
  node->inode = next_inode_++;
  node->order = next_order_++;
  FileHandle number = next_handle_++;
  Handle handle{path, node, true, 0, true, path};
  handles_[number] = std::move(handle);
  return {0, number};
}

int InMemoryFileSystem::PutInPlace(FileHandle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.replaces.empty()) return EBADF;
  const std::string path = it->second.replaces;
  std::shared_ptr<Node> node = it->second.node;
  handles_.erase(it);
  if (FsError fault = Enter(Operation::kPutInPlace, path, ""); fault != FsError::kNone) {
    return SystemErrorOfFault(fault);
  }
  auto parent = nodes_.find(ParentOf(path));
  if (parent == nodes_.end() || parent->second->kind != NodeKind::kDirectory) return ENOENT;
  auto named = nodes_.find(path);
  // A rename replaces the name itself: a link there is replaced, its target untouched.
  if (named != nodes_.end() && named->second->kind == NodeKind::kDirectory) return EISDIR;
  if (named != nodes_.end()) --named->second->links;
  node->order = next_order_++;
  nodes_[path] = node;
  return 0;
}

void InMemoryFileSystem::Discard(FileHandle handle) {
  auto it = handles_.find(handle);
  if (it != handles_.end() && !it->second.replaces.empty()) handles_.erase(it);
}

int InMemoryFileSystem::PendingReplacements() const {
  int count = 0;
  for (const auto& [number, handle] : handles_) count += handle.replaces.empty() ? 0 : 1;
  return count;
}

FileStatus InMemoryFileSystem::StandardOutputStatus() {
  if (standard_output_.empty()) return {};
  auto it = nodes_.find(standard_output_);
  if (it == nodes_.end()) return {};
  FileStatus status;
  status.kind = it->second->kind == NodeKind::kRegular ? FileKind::kRegular : FileKind::kOther;
  status.owner_writable = it->second->owner_writable;
  status.device = 1;
  status.inode = it->second->inode;
  return status;
}

FileStatus InMemoryFileSystem::StandardErrorStatus() {
  if (standard_error_.empty()) return {};
  auto it = nodes_.find(standard_error_);
  if (it == nodes_.end()) return {};
  return StatusOfNode(*it->second);
}

FileStatus InMemoryFileSystem::StatusOf(FileHandle handle) {
  FileStatus status;
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    status.error = FsError::kOther;
    return status;
  }
  const Node& node = *it->second.node;
  status.kind = FileKind::kRegular;
  status.owner_writable = node.owner_writable;
  status.device = 1;
  status.inode = node.inode;
  status.size = node.bytes.size();
  return status;
}

IoResult InMemoryFileSystem::Read(FileHandle handle, char* buffer, std::size_t size) {
  auto it = handles_.find(handle);
  std::string path = it == handles_.end() ? "?" : it->second.path;
  if (FsError fault = Enter(Operation::kRead, path, std::to_string(size));
      fault != FsError::kNone) {
    return {fault, 0};
  }
  if (it == handles_.end() || it->second.writing) return {FsError::kOther, 0};
  Handle& open = it->second;
  const std::string& bytes = open.node->bytes;
  std::size_t count =
      open.position < bytes.size() ? std::min(size, bytes.size() - open.position) : 0;
  std::copy_n(bytes.data() + open.position, count, buffer);
  open.position += count;
  return {FsError::kNone, count};
}

IoResult InMemoryFileSystem::Write(FileHandle handle, const char* data, std::size_t size) {
  auto it = handles_.find(handle);
  std::string path = it == handles_.end() ? "?" : it->second.path;
  if (FsError fault = Enter(Operation::kWrite, path, std::to_string(size));
      fault != FsError::kNone) {
    return {fault, 0, SystemErrorOfFault(fault)};
  }
  if (it == handles_.end() || !it->second.writing) return {FsError::kOther, 0};
  Handle& open = it->second;
  std::string& bytes = open.node->bytes;
  std::size_t count = size;
  if (capacity_) {
    std::size_t used = UsedBytes();
    std::size_t free = *capacity_ > used ? *capacity_ - used : 0;
    std::size_t overwrite = open.position < bytes.size() ? bytes.size() - open.position : 0;
    count = std::min(size, overwrite + free);
  }
  if (count == 0 && size > 0) return {FsError::kNoSpace, 0, ENOSPC};
  if (bytes.size() < open.position + count) bytes.resize(open.position + count);
  std::copy_n(data, count, bytes.data() + open.position);
  open.position += count;
  return {FsError::kNone, count, count < size ? ENOSPC : 0};
}

FsError InMemoryFileSystem::TruncateToZero(FileHandle handle) {
  auto it = handles_.find(handle);
  std::string path = it == handles_.end() ? "?" : it->second.path;
  if (FsError fault = Enter(Operation::kTruncate, path, ""); fault != FsError::kNone) return fault;
  if (it == handles_.end() || !it->second.writing) return FsError::kOther;
  it->second.node->bytes.clear();
  it->second.position = 0;
  return FsError::kNone;
}

FsError InMemoryFileSystem::Close(FileHandle handle) {
  auto it = handles_.find(handle);
  std::string path = it == handles_.end() ? "?" : it->second.path;
  FsError fault = Enter(Operation::kClose, path, "");
  // The handle is released even when the close reports a fault, as a POSIX close does.
  if (it == handles_.end()) return fault == FsError::kNone ? FsError::kOther : fault;
  handles_.erase(it);
  return fault;
}

}  // namespace linevet::testing
