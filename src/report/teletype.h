// Text written at the terminal's own cursor, as the report reaches the screen: the column is
// followed cell by cell, so that a row ends at the screen's width also on a wider terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/screen_text.h"

namespace linevet::report {

class Teletype {
 public:
  // The screen's width (80, or a narrower terminal's), whether the terminal is wider, so that
  // the row must be ended here instead of by the terminal's own wrap, and whether an LF keeps
  // the column (the terminal's output translation is off) or goes to column 1 as well.
  void SetScreen(Charset charset, int width, bool wider_terminal, bool line_feed_keeps_column);

  // The bytes to send for a text written at the cursor. Control bytes other than CR, LF,
  // Backspace, Tab and the bell, and DEL, become "?", so that no text starts a sequence.
  std::string Show(std::string_view text);
  // The cells that text takes when shown.
  std::size_t Cells(std::string_view text) const;

  // 1-based, in cells; width + 1 while a wrap is pending.
  int Column() const { return column_; }

 private:
  void Cell(std::string& out, std::string_view cell);
  void Tab(std::string& out);
  void Backspace(std::string& out);

  Charset charset_ = Charset::kOther;
  int width_ = 80;
  bool wider_terminal_ = false;
  bool line_feed_keeps_column_ = false;
  int column_ = 1;
};

}  // namespace linevet::report
