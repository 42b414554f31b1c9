// The line being typed: its buffer and the key table that edits it.
#pragma once

#include <cstddef>

#include "common/text.h"

namespace linevet::console {

class LineEntry {
 public:
  static constexpr std::size_t kCapacity = 255;

  // What the screen has to show for one key or byte.
  enum class Step {
    kNothing,  // dropped silently
    kTaken,    // appended: echo it
    kErased,   // the last character dropped: erase it on the screen
    kBeep,     // refused: sound the bell
    kEnd,      // the line is complete
  };

  // Starts a new line; what the previous line's terminator was is kept.
  void Start() { result_.clear(); }

  // A key from the keyboard, as the key decoder codes it. Enter is CR, and also LF (Ctrl-J, or an
  // Enter typed ahead while the terminal still turned CR into LF); a terminal that sends CR LF
  // for Enter gives one line end, as redirected input does.
  Step Key(int code);
  // A byte of redirected standard input. CR and LF each end a line; the LF of a CR LF pair is
  // dropped at the start of the next line.
  Step InputByte(int byte);
  // A byte of a line the terminal itself edited and echoed: it ends at CR or LF, and what does
  // not fit is cut off without a beep.
  Step EditedLineByte(int byte);

  const Text& result() const { return result_; }

 private:
  Step Take(char c);
  Step Erase();

  Text result_;
  bool after_carriage_return_ = false;
};

}  // namespace linevet::console
