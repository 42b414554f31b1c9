// Text as a terminal shows it: the PC showed every byte 128 to 255 as one glyph of its code page
// (box drawing, accented letters); a terminal shows what its locale's character set makes of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linevet {

// The terminal's character set, from the locale.
enum class Charset { kUtf8, kOther };

// The code page's glyph for a byte from 128 to 255.
char32_t CodePageGlyph(unsigned char byte);

// A line (a report item, a name, an answer) as the terminal is sent it, one character per cell.
// Bytes 0 to 127 stay as they are. In UTF-8, a line that is valid UTF-8 with every character above
// 127 one cell wide (wcwidth, in the process's locale) is itself; in any other line each byte 128
// to 255 becomes its glyph. In any other character set each such byte is "?". No C1 control
// (byte or code point 128 to 159) is ever in the result.
std::string ShownText(std::string_view line, Charset charset);

// Cells of a shown text: one per character.
std::size_t CellCount(std::string_view shown);
// The bytes of the first `cells` cells (all of them when it has fewer).
std::size_t CellBytes(std::string_view shown, std::size_t cells);

}  // namespace linevet
