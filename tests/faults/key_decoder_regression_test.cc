// Keys found by fuzzing that once misbehaved.
#include <gtest/gtest.h>

#include <string>

#include "console/key_decoder.h"

namespace linevet::console {
namespace {

// A cursor-key sequence with a parameter of many digits overflowed the number it was read into.
TEST(KeyDecoderRegression, LongNumericParameterIsAKeyWithoutCharacter) {
  for (const std::string digits : {"2555555555555555", "99999999999"}) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (char c : "\x1b[" + digits + "~") {
      for (int key : decoder.Feed(static_cast<unsigned char>(c))) keys.push_back(key);
    }
    ASSERT_EQ(keys.size(), 1u) << digits;
    EXPECT_TRUE(GivesNoCharacter(keys[0])) << digits;
    EXPECT_FALSE(decoder.Pending());
  }
}

}  // namespace
}  // namespace linevet::console
