/*
 * Checks the text operations against fixed results and checks the run-time errors they raise.
 * Lambdas passed to ErrorOf turn a raised error into its number, with 0 for none, so limits can be
 * tested from both sides. The last test catches the error itself to look at the place it carries.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_time_error.h"
#include "support/lower_case.h"
#include "support/raised.h"

namespace linevet {
namespace {

using testing::ErrorOf;

// Every length up to past the word-wise range, with one byte changed at each place in turn.
TEST(TextTest, EqualFindsADifferenceAtAnyPlace) {
  for (std::size_t n = 0; n <= 72; ++n) {
    const std::string a(n, 'q');
    EXPECT_TRUE(Equal(a, std::string(n, 'q')));
    // A longer text with the same beginning must not count as equal.
    EXPECT_FALSE(Equal(a, a + 'q'));
    for (std::size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = 'r';
      EXPECT_FALSE(Equal(a, b)) << n << " " << at;
    }
  }
}

TEST(TextTest, OperationsFollowTheirRules) {
  EXPECT_EQ(Join("ab", "cd"), "abcd");
  EXPECT_EQ(Join("", ""), "");
  EXPECT_TRUE(Equal("Ab", "Ab"));
  EXPECT_FALSE(Equal("Ab", "AB"));
  EXPECT_FALSE(Equal("a b", "a  b"));
  // The characters next to the letters, { and `, and the bytes above 127 must stay as they are.
  EXPECT_EQ(UpperCase(std::string("az{`\x80\xe4 Z", 8)), std::string("AZ{`\x80\xe4 Z", 8));
  EXPECT_EQ(testing::LowerCase(std::string("AZ[@\x80\xc4 z", 8)), std::string("az[@\x80\xc4 z", 8));
  EXPECT_EQ(Trim("  a b  "), "a b");
  // Only blanks are trimmed; a tab stops the trimming, even with blanks beside it.
  EXPECT_EQ(Trim("\ta \t"), "\ta \t");
  EXPECT_EQ(Trim("    "), "");
  // Trim is the yardstick here. The strings put blanks and text on both sides of the eighth byte.
  for (const char* s : {"  a b  ", "\ta \t", "    ", "", "x", " x", "x ", "         a  b         ",
                        "                 ", "        x", "x        ", "        x        ",
                        "1234567 ", " 1234567", "12345678", "           \t"}) {
    EXPECT_EQ(TrimmedView(s), Trim(s)) << s;
  }
  EXPECT_EQ(LeftPart("abc", 0), "");
  EXPECT_EQ(LeftPart("abc", 2), "ab");
  EXPECT_EQ(LeftPart("abc", 9), "abc");
}

TEST(TextTest, FindGivesOneBasedPositions) {
  struct Case {
    const char* s;
    const char* p;
    std::int64_t position;
  };
  // An empty pattern is found at 1, but in an empty text the answer is 0.
  for (const Case& c :
       {Case{"abcabc", "ca", 3}, Case{"abc", "x", 0}, Case{"", "", 0}, Case{"", "a", 0},
        Case{"abc", "", 1}, Case{"a.b.c", ".", 2}, Case{"ABC", "abc", 0}}) {
    EXPECT_EQ(Find(c.s, c.p), c.position) << c.s << " / " << c.p;
  }
}

TEST(TextTest, EscapedSpellsOutWhatCouldNotBeTyped) {
  EXPECT_EQ(Escaped("ab ~"), "ab ~");
  // The length 9 is given because the text holds a zero byte, where a plain literal would end.
  EXPECT_EQ(Escaped(std::string("\x1b[2J\x7f\x80\xff\0x", 9)), "\\x1B[2J\\x7F\\x80\\xFF\\x00x");
  Text line = "at ";
  AppendEscaped(line, "\t");
  EXPECT_EQ(line, "at \\x09");
}

TEST(TextTest, IllegalArgumentsRaiseError5) {
  std::string longest(kMaxTextLength, 'x');
  EXPECT_EQ(ErrorOf([&] { (void)Join(longest, ""); }), 0);
  EXPECT_EQ(ErrorOf([&] { (void)Join(longest, "y"); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([&] { (void)Join(std::string(20000, 'a'), std::string(20000, 'b')); }),
            kIllegalFunctionCall);
  // The old content shows that JoinInto replaces the text and does not append to it.
  Text into = "old";
  EXPECT_EQ(ErrorOf([&] { JoinInto(into, "a\\", "b", ".PRG"); }), 0);
  EXPECT_EQ(into, "a\\b.PRG");
  // What into held before does not count towards the limit.
  EXPECT_EQ(ErrorOf([&] { JoinInto(into, longest, "", ""); }), 0);
  EXPECT_EQ(ErrorOf([&] { JoinInto(into, longest, "", "y"); }), kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([] { (void)LeftPart("abc", -1); }), kIllegalFunctionCall);
}

TEST(RunTimeErrorTest, TextsAndCallSites) {
  EXPECT_EQ(ErrorText(61), "Disk full");
  EXPECT_EQ(ErrorText(75), "Path/File access error");
  EXPECT_EQ(ErrorText(3), "Unprintable error");
  EXPECT_EQ(ErrorText(0), "Unprintable error");
  try {
    (void)LeftPart("abc", -1);
    FAIL();
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.site().block, 0x0101);  // src/common/text.cc
    // Only a positive offset is asked for, so code may move within its file without breaking this
    // test.
    EXPECT_GT(e.site().offset, 0);
  }
}

}  // namespace
}  // namespace linevet
