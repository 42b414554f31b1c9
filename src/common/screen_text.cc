#include "common/screen_text.h"

#include <cwchar>
#include <optional>

namespace linevet {
namespace {

// Bytes 128 to 255 of code page 437.
constexpr char32_t kGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character that starts at `at` (a multi-byte one), or nothing when the bytes there are not
// well-formed UTF-8 (overlong forms and surrogates included); `at` moves past it.
std::optional<char32_t> DecodeMultiByte(std::string_view line, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(line[at]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (line.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(line[at + i]);
    if (!IsContinuation(next)) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

// A line the terminal shows as it is, each character in one cell.
bool ShowsAsItself(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::optional<char32_t> c = DecodeMultiByte(line, at);
    if (!c || *c < 0xA0 || wcwidth(static_cast<wchar_t>(*c)) != 1) return false;
  }
  return true;
}

}  // namespace

char32_t CodePageGlyph(unsigned char byte) { return byte < 0x80 ? byte : kGlyphs[byte - 0x80]; }

std::string ShownText(std::string_view line, Charset charset) {
  std::string shown;
  shown.reserve(line.size());
  const bool as_itself = charset == Charset::kUtf8 && ShowsAsItself(line);
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || as_itself) {
      shown += c;
    } else if (charset == Charset::kUtf8) {
      AppendUtf8(shown, CodePageGlyph(byte));
    } else {
      shown += '?';
    }
  }
  return shown;
}

std::size_t CellCount(std::string_view shown) {
  std::size_t cells = 0;
  for (char c : shown) {
    if (!IsContinuation(static_cast<unsigned char>(c))) ++cells;
  }
  return cells;
}

std::size_t CellBytes(std::string_view shown, std::size_t cells) {
  std::size_t at = 0;
  for (std::size_t taken = 0; at < shown.size(); ++at) {
    if (!IsContinuation(static_cast<unsigned char>(shown[at])) && taken++ == cells) break;
  }
  return at;
}

}  // namespace linevet
