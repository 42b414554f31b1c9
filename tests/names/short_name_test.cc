/*
 * Tables and byte loops pin two predicates: IsShortName judges the shape and bytes of a whole
 * name, IsNameByte a single byte, which may be a slash or wildcard that a whole name may not hold.
 */
#include "names/short_name.h"

#include <gtest/gtest.h>

#include <string>

namespace linevet::names {
namespace {

TEST(ShortName, ShapeAndBytesOfAStoredName) {
  struct Case {
    // A std::string rather than a C string, so that the row with an embedded NUL keeps its six
    // bytes.
    std::string name;
    bool short_name;
  };
  // Nine bytes before the dot are one too many for "~$!#%&'().@^_"; moving the ")" behind it gives
  // eight and three, which passes.
  const Case cases[] = {
      {"A", true},
      {"ABCDEFGH", true},
      {"ABCDEFGHI", false},
      {"ABCDEFGH.IJK", true},
      {"A.IJKL", false},
      {"A.", false},
      {".PRG", false},
      {"", false},
      {"A.B.C", false},
      {"invoice.prg", true},
      {"Mixed.Prg", true},
      {"FIVE X.PRG", true},  // a blank is a name byte
      {"~$!#%&'().@^_", false},
      {"~$!#%&'(.)@^", true},
      {std::string("A\x80\xff.PRG"), true},
      {std::string("A\x1f.PRG"), false},
      {std::string("A\0.PRG", 6), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsShortName(c.name), c.short_name) << c.name;
  }
}

TEST(ShortName, EveryBadByteSeparatorAndWildcardIsRefused) {
  for (char bad : std::string("\"+,:;<=>[]|\\/*?")) {
    for (const std::string& name :
         {std::string(1, bad) + "A.PRG", "A" + std::string(1, bad) + ".PRG",
          "A.P" + std::string(1, bad)}) {
      EXPECT_FALSE(IsShortName(name)) << name;
    }
  }
}

TEST(ShortName, TypedNamesMayHoldSeparatorsAndWildcards) {
  for (char c : std::string("\\/*?.~ A\x80")) EXPECT_TRUE(IsNameByte(c)) << int{c};
  for (char c : std::string("\"+,:;<=>[]|\x1f\x01")) EXPECT_FALSE(IsNameByte(c)) << int{c};
  EXPECT_FALSE(IsNameByte('\0'));
}

}  // namespace
}  // namespace linevet::names
