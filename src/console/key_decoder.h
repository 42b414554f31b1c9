// Turns the bytes a terminal sends for keys into key codes, one byte or one timeout at a time.
#pragma once

#include <vector>

namespace linevet::console {

// Codes 0 to 255 are characters; keys that give no character have codes above 255.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyUp = 0x101;
inline constexpr int kKeyDown = 0x102;
inline constexpr int kKeyRight = 0x103;
inline constexpr int kKeyLeft = 0x104;
inline constexpr int kKeyHome = 0x105;
inline constexpr int kKeyEnd = 0x106;
inline constexpr int kKeyInsert = 0x107;
inline constexpr int kKeyDelete = 0x108;
inline constexpr int kKeyPageUp = 0x109;
inline constexpr int kKeyPageDown = 0x10A;
inline constexpr int kKeyBackTab = 0x10B;
inline constexpr int kKeyF1 = 0x111;       // F1 to F12 follow on: kKeyF1 + 11 is F12
inline constexpr int kKeyOther = 0x1FF;    // a well-formed sequence of no known key
inline constexpr int kKeyAltBase = 0x200;  // Alt with a key: kKeyAltBase + the key's byte

inline bool GivesNoCharacter(int code) { return code > 255; }

// A pure state machine: no clock, no file descriptor. The caller reads a byte with a timeout of
// platform::Terminal::kEscapeTimeoutMs while Pending(), and reports an expired timeout with
// TimeoutExpired().
class KeyDecoder {
 public:
  // erase_byte: the terminal's erase character, decoded as Backspace like 8 (0: none).
  explicit KeyDecoder(int erase_byte = 127) : erase_byte_(erase_byte) {}

  // The keys completed by this byte, in order (none, one or two).
  std::vector<int> Feed(unsigned char byte);
  // No byte came within the timeout: whatever is pending becomes a key.
  std::vector<int> TimeoutExpired();
  bool Pending() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kEscape, kCsi, kCsiBracket, kSs3 };

  int Plain(unsigned char byte) const;
  int CsiKey(unsigned char final_byte) const;
  int Ss3Key(unsigned char final_byte) const;
  void Reset();

  int erase_byte_;
  State state_ = State::kIdle;
  std::vector<unsigned char> parameters_;
};

}  // namespace linevet::console
