#include "common/text.h"

#include <cstring>
#include <initializer_list>

#include "common/run_time_error.h"

namespace linevet {

Text Join(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kMaxTextLength) Raise(kIllegalFunctionCall);
  Text result;
  result.reserve(a.size() + b.size());
  result.append(a);
  result.append(b);
  return result;
}

Text Join(std::string_view a, std::string_view b, std::string_view c) {
  return Join(Join(a, b), c);
}

void JoinInto(Text& out, std::string_view a, std::string_view b, std::string_view c) {
  const std::size_t size = a.size() + b.size() + c.size();
  if (size > kMaxTextLength) Raise(kIllegalFunctionCall);
  // Sized once and copied into, as none of them is out: a join made for every procedure.
  out.resize(size);
  char* at = out.data();
  for (const std::string_view part : {a, b, c}) {
    if (part.empty()) continue;
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
}

Text UpperCase(std::string_view s) {
  Text result(s);
  UpperCaseInPlace(result);
  return result;
}

void UpperCaseInPlace(Text& s) {
  for (char& c : s) c = UpperCaseByte(c);
}

Text Trim(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && s[first] == ' ') ++first;
  while (last > first && s[last - 1] == ' ') --last;
  return Text(s.substr(first, last - first));
}

Text LeftPart(std::string_view s, std::int64_t n) {
  if (n < 0) Raise(kIllegalFunctionCall);
  if (static_cast<std::uint64_t>(n) >= s.size()) return Text(s);
  return Text(s.substr(0, static_cast<std::size_t>(n)));
}

std::int64_t Find(std::string_view s, std::string_view p) {
  if (s.empty()) return 0;
  std::size_t at = s.find(p);
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

namespace {

template <typename Kept>
void AppendWithEscapes(std::string& out, std::string_view bytes, Kept kept) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept(byte)) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 0xF]);
    }
  }
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view bytes) {
  AppendWithEscapes(out, bytes, [](unsigned char byte) { return byte >= 32 && byte <= 126; });
}

void AppendControlsEscaped(std::string& out, std::string_view bytes) {
  AppendWithEscapes(out, bytes, [](unsigned char byte) { return byte >= 32 && byte != 127; });
}

Text Escaped(std::string_view bytes) {
  Text out;
  AppendEscaped(out, bytes);
  return out;
}

}  // namespace linevet
