/*
 * A table of pattern and name pairs pins how MatchesShortName splits both at the dot and compares
 * the halves separately, ignoring case. A failing row prints its pattern and name, and the rows
 * after it still run.
 */
#include "names/dos_pattern.h"

#include <gtest/gtest.h>

namespace linevet::names {
namespace {

TEST(DosPattern, MatchesNameAndExtensionEachOnItsOwn) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "INVOICE.PRG", true},
      {"*.*", "README", true},
      {"*.PRG", "INVOICE.PRG", true},
      {"*.PRG", "INVOICE.TXT", false},
      {"*", "README", true},
      {"*", "INVOICE.PRG", false},  // no extension in the pattern
      {"INV*.PRG", "INVOICE.PRG", true},
      {"INV*X.PRG", "INVOICE.PRG", true},  // after "*": ignored
      {"*X.PRG", "A.PRG", true},
      {"I*.P*", "INVOICE.PRG", true},
      {"INV?ICE.PRG", "INVOICE.PRG", true},
      {"INV?ICE.PRG", "INVICE.PRG", false},
      {"A??.PRG", "A.PRG", true},
      {"A??.PRG", "AB.PRG", true},  // "?" matches nothing at the end
      {"A??.PRG", "ABCD.PRG", false},
      {"A?C.PRG", "A.PRG", false},
      {"X.P??", "X.P", true},
      {"X.???", "X", true},
      {"X.", "X", true},
      {"X.", "X.PRG", false},
      {"inv*.prg", "INVOICE.PRG", true},
      {"INV*.PRG", "invoice.prg", true},
      {"INVOICE.PRG", "INVOICE.PR", false},
      {"INVOICE.PR", "INVOICE.PRG", false},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"???????.???", "ABCDEFGH.IJK", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesShortName(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace linevet::names
