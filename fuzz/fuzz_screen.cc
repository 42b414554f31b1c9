// Text from files on the code-page screen: the report's teletype column and the console's
// screen model, in a UTF-8 locale and in another.
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

#include "common/screen_text.h"
#include "console/screen_model.h"
#include "fuzz_check.h"
#include "report/teletype.h"

namespace {

using linevet::Charset;

bool utf8_locale = false;

// Every byte the terminal is sent: a character it shows in one cell, or a byte that moves the
// cursor (`moves`); never another control, DEL or a C1 control, and only ASCII outside UTF-8.
void CheckSent(std::string_view sent, Charset charset, bool moves) {
  std::mbstate_t state{};
  for (std::size_t at = 0; at < sent.size();) {
    const auto byte = static_cast<unsigned char>(sent[at]);
    if (byte < 0x80) {
      const bool mover =
          byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == '\a';
      FUZZ_CHECK(byte != 0x7F && (byte >= 32 || (moves && mover)));
      ++at;
      continue;
    }
    FUZZ_CHECK(charset == Charset::kUtf8);
    if (!utf8_locale) {
      ++at;
      continue;
    }
    wchar_t c = 0;
    const std::size_t size = std::mbrtowc(&c, sent.data() + at, sent.size() - at, &state);
    FUZZ_CHECK(size >= 2 && size <= 4);
    FUZZ_CHECK(c >= 0xA0 && wcwidth(c) == 1);
    at += size;
  }
}

// The cursor a terminal of `width` columns (wider: one that never wraps there; keeps: one whose
// LF keeps the column) ends at after `sent`; no cell of it goes beyond the screen's width.
int Follow(std::string_view sent, int width, bool wider, bool keeps, int column) {
  for (std::string_view rest = sent; !rest.empty();) {
    const std::size_t size = linevet::CellBytes(rest, 1);
    const char c = rest[0];
    rest.remove_prefix(size);
    if (c == '\r') {
      column = 1;
    } else if (c == '\n') {
      if (!keeps) column = 1;
    } else if (c == '\b') {
      column = column > width ? (wider ? width : std::max(1, width - 1)) : std::max(1, column - 1);
    } else if (c == '\t') {
      if (column <= width) column = std::min(width, ((column - 1) / 8 + 1) * 8 + 1);
    } else if (c != '\a') {
      if (column > width) {
        FUZZ_CHECK(!wider);  // a wider terminal would show the cell beyond the screen
        column = 1;
      }
      ++column;
    }
  }
  return column;
}

void ShownTextProperties(std::string_view line, Charset charset) {
  const std::string shown = linevet::ShownText(line, charset);
  const std::size_t cells = linevet::CellCount(shown);
  if (shown == line) {
    FUZZ_CHECK(cells == linevet::CellCount(line));
  } else {
    FUZZ_CHECK(cells == line.size());  // one cell per byte
  }
  FUZZ_CHECK(linevet::CellBytes(shown, cells) == shown.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  utf8_locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  return 0;
}

// Input: the character set and the terminal (one byte; its top bit: an LF keeps the column), the
// width, then items, each a length byte and its bytes; the console's screen takes the same items
// with an operation each.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Charset charset = (data[0] & 1) != 0 ? Charset::kUtf8 : Charset::kOther;
  const bool wider = (data[0] & 2) != 0;
  const bool keeps = (data[0] & 0x80) != 0;
  const int width = 1 + data[1] % 80;
  const int rows = 2 + (data[0] >> 2) % 30;
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  linevet::report::Teletype teletype;
  teletype.SetScreen(charset, width, wider, keeps);
  linevet::console::ScreenModel screen(rows, width);
  int column = 1;
  while (!input.empty()) {
    const auto header = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const std::string_view item = input.substr(0, header & 0x3F);
    input.remove_prefix(item.size());

    ShownTextProperties(item, charset);
    const std::string sent = teletype.Show(item);
    CheckSent(sent, charset, true);
    column = Follow(sent, width, wider, keeps, column);
    FUZZ_CHECK(column == teletype.Column());
    FUZZ_CHECK(column >= 1 && column <= width + 1);

    switch (header >> 6) {
      case 0: {
        std::string shown = linevet::ShownText(item, charset);
        for (char& c : shown) {
          if (static_cast<unsigned char>(c) < 32 || c == 0x7F) c = '?';
        }
        screen.Put(shown);
        break;
      }
      case 1:
        screen.NewLine();
        break;
      case 2:
        screen.EraseBack();
        break;
      default:
        screen.Resize(2 + static_cast<int>(item.size()) % 40, 1 + static_cast<int>(item.size()));
        break;
    }
    for (const auto& step : screen.TakeSteps()) {
      if (step.kind == linevet::console::ScreenModel::Step::Kind::kScroll) {
        FUZZ_CHECK(step.row == screen.TextAreaBottom());
        continue;
      }
      CheckSent(step.text, charset, false);
      FUZZ_CHECK(step.row >= 1 && step.row < screen.Rows());
      FUZZ_CHECK(step.column >= 1 &&
                 step.column + static_cast<int>(linevet::CellCount(step.text)) - 1 <=
                     screen.Width());
    }
    FUZZ_CHECK(screen.Row() >= 1 && screen.Row() <= screen.Rows());
    FUZZ_CHECK(screen.Column() >= 1 && screen.Column() <= screen.Width() + 1);
    for (int row = 1; row <= screen.Rows(); ++row) {
      FUZZ_CHECK(linevet::CellCount(screen.RowText(row)) <=
                 static_cast<std::size_t>(screen.Width()));
    }
  }
  // Nothing but a placement there (never made here) touches the fixed last row.
  FUZZ_CHECK(screen.RowText(screen.Rows()).empty());
  return 0;
}
