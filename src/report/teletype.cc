#include "report/teletype.h"

#include <algorithm>

namespace linevet::report {
namespace {

constexpr int kTabStops = 8;

bool Moves(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == '\a';
}

// Control bytes that would start a sequence or change a mode are shown as "?".
std::string Safe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && !Moves(byte)) || byte == 127) c = '?';
  }
  return safe;
}

}  // namespace

void Teletype::SetScreen(Charset charset, int width, bool wider_terminal,
                         bool line_feed_keeps_column) {
  charset_ = charset;
  width_ = std::max(1, width);
  wider_terminal_ = wider_terminal;
  line_feed_keeps_column_ = line_feed_keeps_column;
  column_ = std::min(column_, width_ + 1);
}

std::size_t Teletype::Cells(std::string_view text) const {
  return CellCount(ShownText(Safe(text), charset_));
}

std::string Teletype::Show(std::string_view text) {
  const std::string shown = ShownText(Safe(text), charset_);
  std::string out;
  out.reserve(shown.size());
  std::string_view rest = shown;
  while (!rest.empty()) {
    const std::size_t size = CellBytes(rest, 1);
    const std::string_view cell = rest.substr(0, size);
    rest.remove_prefix(size);
    switch (cell[0]) {
      case '\r':
        out += cell;
        column_ = 1;
        break;
      case '\n':
        // As on the PC, one row down in the same column, unless the terminal's own output
        // translation makes it CR LF.
        out += cell;
        if (!line_feed_keeps_column_) column_ = 1;
        break;
      case '\b':
        Backspace(out);
        break;
      case '\t':
        Tab(out);
        break;
      case '\a':
        out += cell;
        break;
      default:
        Cell(out, cell);
        break;
    }
  }
  return out;
}

void Teletype::Cell(std::string& out, std::string_view cell) {
  if (column_ > width_) {
    if (wider_terminal_) out += "\r\n";
    column_ = 1;
  }
  out += cell;
  ++column_;
}

// A terminal stops a tab at its last column; a wider one must stop at the screen's.
void Teletype::Tab(std::string& out) {
  if (column_ > width_) {
    if (!wider_terminal_) out += '\t';
    return;
  }
  const int stop = ((column_ - 1) / kTabStops + 1) * kTabStops + 1;
  if (stop <= width_ || !wider_terminal_) {
    out += '\t';
    column_ = std::min(stop, width_);
    return;
  }
  out.append(static_cast<std::size_t>(width_ - column_), ' ');
  column_ = width_;
}

// A pending wrap is the terminal's last column: Backspace goes one to the left of it. On a wider
// terminal the cursor is already one beyond the screen's width.
void Teletype::Backspace(std::string& out) {
  out += '\b';
  if (column_ > width_) {
    column_ = wider_terminal_ ? width_ : std::max(1, width_ - 1);
  } else if (column_ > 1) {
    --column_;
  }
}

}  // namespace linevet::report
