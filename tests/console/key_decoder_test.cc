/*
 * Checks how a stream of terminal bytes turns into key codes. A byte that may begin an escape
 * sequence yields nothing until later bytes or an expired timeout settle its meaning, so the tests
 * feed bytes one by one and state where the timeout falls. Two tests compare the whole list of
 * keys for an input, and the last watches the pending state between single bytes.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace linevet::console {
namespace {

// Feeds the bytes; "|" stands for an expired escape timeout.
std::vector<int> Decode(const std::string& input, int erase_byte = 127) {
  KeyDecoder decoder(erase_byte);
  std::vector<int> keys;
  for (char c : input) {
    // One step may return no key, one or several, so the results are joined in order. The bar is
    // taken as the timeout here and can't itself be tested as a character.
    std::vector<int> more =
        c == '|' ? decoder.TimeoutExpired() : decoder.Feed(static_cast<unsigned char>(c));
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<int> keys;
};

TEST(KeyDecoderTest, DecodesKeys) {
  // A timeout ends a half-read sequence as one unknown key and the next byte starts afresh:
  // "\x1b[1|x" gives kKeyOther, then 'x'.
  const Case cases[] = {
      {"plain characters", "aZ ~", {'a', 'Z', ' ', '~'}},
      {"enter and controls", "\r\t\x03\n", {13, 9, 3, 10}},
      {"erase byte and 8 are backspace", "\x7f\x08", {kKeyBackspace, kKeyBackspace}},
      {"high bytes pass as characters", "\xc3\xa9", {0xc3, 0xa9}},
      {"lone escape after timeout", "\x1b|", {kKeyEscape}},
      {"escape escape", "\x1b\x1b|", {kKeyEscape, kKeyEscape}},
      {"alt with a letter", "\x1bx", {kKeyAltBase + 'x'}},
      {"alt with [ and O", "\x1b[|\x1bO|", {kKeyAltBase + '[', kKeyAltBase + 'O'}},
      {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"ss3 arrows and F1-F4", "\x1bOA\x1bOP\x1bOS", {kKeyUp, kKeyF1, kKeyF1 + 3}},
      {"home end",
       "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
      {"editing keys",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {kKeyInsert, kKeyDelete, kKeyPageUp, kKeyPageDown}},
      {"function keys",
       "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[24~",
       {kKeyF1, kKeyF1 + 4, kKeyF1 + 5, kKeyF1 + 9, kKeyF1 + 11}},
      {"linux console F1 F5", "\x1b[[A\x1b[[E", {kKeyF1, kKeyF1 + 4}},
      {"modifiers keep the key", "\x1b[1;5A\x1b[3;2~\x1b[1;2P", {kKeyUp, kKeyDelete, kKeyF1}},
      {"unknown sequences", "\x1b[200~\x1b[99x\x1b[Z", {kKeyOther, kKeyOther, kKeyBackTab}},
      {"keypad in application mode", "\x1bOM\x1bOp\x1bOk", {kKeyEnter, '0', '+'}},
      {"sequence broken by a control", "\x1b[1\r", {kKeyOther, kKeyEnter}},
      {"sequence cut by timeout", "\x1b[1|x", {kKeyOther, 'x'}},
      {"timeout with nothing pending", "|a|", {'a'}},
      {"text after a sequence", "\x1b[Aab", {kKeyUp, 'a', 'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.input), c.keys) << c.name;
}

TEST(KeyDecoderTest, EraseByteFollowsTheTerminal) {
  // With 8 as the erase byte, 127 is an ordinary character.
  EXPECT_EQ(Decode("\x08\x7f", 8), (std::vector<int>{kKeyBackspace, 127}));
  EXPECT_EQ(Decode("\x15\x7f", 0x15), (std::vector<int>{kKeyBackspace, 127}));
  // Byte 8 stays backspace even when the erase byte is another one.
  EXPECT_EQ(Decode("\x7f\x08", 0), (std::vector<int>{127, kKeyBackspace}));
}

TEST(KeyDecoderTest, PendingOnlyInsideASequence) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed(0x1b);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed('[');
  decoder.Feed('1');
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(decoder.Feed('~'), std::vector<int>{kKeyHome});
  EXPECT_FALSE(decoder.Pending());
  // Overlong parameters never grow without bound and still end the sequence.
  decoder.Feed(0x1b);
  decoder.Feed('[');
  for (int i = 0; i < 10000; ++i) decoder.Feed('9');
  // The ten thousand digits yield a single unknown key, and only at the final byte.
  EXPECT_EQ(decoder.Feed('~'), std::vector<int>{kKeyOther});
}

}  // namespace
}  // namespace linevet::console
