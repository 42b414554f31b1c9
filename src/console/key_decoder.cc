#include "console/key_decoder.h"

#include <cstddef>

namespace linevet::console {
namespace {

constexpr unsigned char kEsc = 27;
// Parameters beyond this many bytes cannot name a key; they are counted out but not kept.
constexpr std::size_t kMaxParameters = 16;

bool IsParameter(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

int KeyDecoder::Plain(unsigned char byte) const {
  if (erase_byte_ != 0 && byte == erase_byte_) return kKeyBackspace;
  return byte;
}

void KeyDecoder::Reset() {
  state_ = State::kIdle;
  parameters_.clear();
}

namespace {

// The keys that CSI and SS3 sequences share: cursor keys, Home, End and F1 to F4.
int LetterKey(unsigned char final_byte) {
  switch (final_byte) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kKeyF1 + (final_byte - 'P');
    default:
      return kKeyOther;
  }
}

}  // namespace

// The first number of the parameters selects the key of a "~" sequence; what follows a ";"
// is a modifier (Shift, Ctrl, Alt) and does not change the key.
int KeyDecoder::CsiKey(unsigned char final_byte) const {
  if (final_byte == 'Z') return kKeyBackTab;
  if (final_byte != '~') return LetterKey(final_byte);
  int number = 0;
  for (unsigned char b : parameters_) {
    if (b < '0' || b > '9') break;
    if (number > 1000) return kKeyOther;  // no key has a number this large
    number = number * 10 + (b - '0');
  }
  switch (number) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kKeyF1 + (number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kKeyF1 + 5 + (number - 17);
    case 23:
    case 24:
      return kKeyF1 + 10 + (number - 23);
    default:
      return kKeyOther;
  }
}

int KeyDecoder::Ss3Key(unsigned char final_byte) const {
  // The numeric keypad in application mode still gives its characters.
  if (final_byte == 'M') return kKeyEnter;
  if (final_byte == 'X') return '=';
  if (final_byte >= 'j' && final_byte <= 'y') return "*+,-./0123456789"[final_byte - 'j'];
  return LetterKey(final_byte);
}

std::vector<int> KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::kIdle:
      if (byte == kEsc) {
        state_ = State::kEscape;
        return {};
      }
      return {Plain(byte)};

    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        return {};
      }
      if (byte == 'O') {
        state_ = State::kSs3;
        return {};
      }
      if (byte == kEsc) return {kKeyEscape};  // the first Esc stood alone
      Reset();
      return {kKeyAltBase + byte};

    case State::kCsiBracket: {
      // The Linux console's F1 to F5: Esc [ [ A to Esc [ [ E.
      int key = byte >= 'A' && byte <= 'E' ? kKeyF1 + (byte - 'A') : kKeyOther;
      Reset();
      return {key};
    }

    case State::kCsi:
    case State::kSs3:
      if (state_ == State::kCsi && byte == '[' && parameters_.empty()) {
        state_ = State::kCsiBracket;
        return {};
      }
      if (IsParameter(byte)) {
        if (parameters_.size() < kMaxParameters) parameters_.push_back(byte);
        return {};
      }
      if (IsFinal(byte)) {
        int key = state_ == State::kCsi ? CsiKey(byte) : Ss3Key(byte);
        if (state_ == State::kSs3 && !parameters_.empty() && !GivesNoCharacter(key)) {
          key = kKeyOther;
        }
        Reset();
        return {key};
      }
      // A byte that cannot continue a sequence breaks it off and counts on its own.
      Reset();
      std::vector<int> keys{kKeyOther};
      for (int key : Feed(byte)) keys.push_back(key);
      return keys;
  }
  return {};
}

std::vector<int> KeyDecoder::TimeoutExpired() {
  State state = state_;
  bool bare = parameters_.empty();
  Reset();
  switch (state) {
    case State::kIdle:
      return {};
    case State::kEscape:
      return {kKeyEscape};
    case State::kCsi:
      return {bare ? kKeyAltBase + '[' : kKeyOther};
    case State::kSs3:
      return {bare ? kKeyAltBase + 'O' : kKeyOther};
    case State::kCsiBracket:
      return {kKeyOther};
  }
  return {};
}

}  // namespace linevet::console
