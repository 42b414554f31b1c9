#include "platform/name_lookup.h"

namespace linevet::platform {
namespace {

constexpr std::string_view kForbidden = "\"+,:;<=>[]|\\/*?";

bool IsNameByte(unsigned char byte) {
  return byte >= 0x20 && kForbidden.find(static_cast<char>(byte)) == std::string_view::npos;
}

std::string Upper(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string Lower(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string Child(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace

bool IsShortName(std::string_view name) {
  std::string_view::size_type dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  if (extension.find('.') != std::string_view::npos) return false;
  for (char c : base) {
    if (!IsNameByte(static_cast<unsigned char>(c))) return false;
  }
  for (char c : extension) {
    if (!IsNameByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

NameLookup::NameLookup(FileSystem& files) : files_(files) {}

std::string NameLookup::HostPath(const std::vector<std::string>& components) {
  std::string path = files_.RootDirectory();
  for (const std::string& component : components) path = Child(path, FindIn(path, component));
  return path;
}

std::string NameLookup::FindIn(const std::string& directory, const std::string& component) {
  if (files_.Status(Child(directory, component)).kind != FileKind::kMissing) return component;
  std::string lower = Lower(component);
  if (lower != component && files_.Status(Child(directory, lower)).kind != FileKind::kMissing) {
    return lower;
  }
  if (!IsShortName(component)) return component;
  const MixedCaseNames& names = MixedCaseNamesOf(directory);
  auto found = names.find(Upper(component));
  return found == names.end() ? component : found->second;
}

const NameLookup::MixedCaseNames& NameLookup::MixedCaseNamesOf(const std::string& directory) {
  auto known = tables_.find(directory);
  if (known != tables_.end()) return known->second;
  auto listing = files_.ListDirectory(directory);
  // A directory that cannot be read is not remembered: it may exist by the next lookup.
  static const MixedCaseNames kNone;
  if (!listing) return kNone;
  MixedCaseNames names;
  for (std::string& name : *listing) {
    std::string upper = Upper(name);
    if (upper == name || Lower(name) == name || !IsShortName(name)) continue;
    names.emplace(std::move(upper), std::move(name));
  }
  return tables_.emplace(directory, std::move(names)).first->second;
}

}  // namespace linevet::platform
