/*
 * Checks how a typed file name becomes the name the program works with. The DOS-style tests pass
 * names through Canonical, BuildCanonicalName or CanonicalNameBuilder and compare the text FormOf
 * gives, the pattern flag or the number of the RunTimeError raised. An InMemoryFileSystem stands
 * behind them because building such a name also asks about the drive, which can fail by itself.
 * The Linux test needs no file system and compares the list of components instead.
 */
#include "names/canonical_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "support/canonical_form.h"
#include "support/in_memory_file_system.h"

namespace linevet::names {
namespace {

using platform::FsError;
using testing::Canonical;
using testing::FormOf;
using testing::InMemoryFileSystem;

// A nonzero error decides the case alone: form and pattern are then not looked at. The fields are
// filled by position, so a pattern case has to write the 0 for error before its true.
struct NameCase {
  std::string input;
  std::string form;  // expected canonical text, when it builds
  int error = 0;     // expected error number otherwise
  bool pattern = false;
};

// GoogleTest finds this by argument-dependent lookup. PrintToString quotes the input and escapes
// control bytes, so a name holding 0x1F stays readable in a failure message.
void PrintTo(const NameCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.input); }

// The case's number and its input's letters and digits, any other byte an underscore: "3_c_x_prg".
std::string NameOf(const ::testing::TestParamInfo<NameCase>& info) {
  // GoogleTest wants unique test names, and the index provides that: "A+B" and "A,B" would both
  // end up as A_B.
  std::string name = std::to_string(info.index) + "_";
  for (char c : info.param.input) {
    // Explicit ranges instead of isalnum, whose behaviour is undefined for a negative char, which
    // 0xE9 is where char is signed.
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    name += kept ? c : '_';
  }
  return name;
}

class CanonicalNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CanonicalNameTest, BuildsOrRaises) {
  const NameCase& c = GetParam();
  InMemoryFileSystem files;
  if (c.error != 0) {
    try {
      Canonical(c.input, files);
      FAIL() << "no error for " << c.input;
    } catch (const RunTimeError& e) {
      // Only RunTimeError is caught; an exception of another type leaves the body and GoogleTest
      // reports it as a failure.
      EXPECT_EQ(e.number(), c.error) << c.input;
    }
    return;
  }
  CanonicalName name = Canonical(c.input, files);
  EXPECT_EQ(FormOf(name), c.form) << c.input;
  EXPECT_EQ(name.is_pattern, c.pattern) << c.input;
  // Holds for inputs without a drive prefix too: the table's successful names all land on C.
  EXPECT_EQ(name.drive, 'C');
}

// ".." takes back the directory before it, so "SRC\..\X.PRG" gives C:\X.PRG, while "..\X.PRG" has
// nothing to take back and is refused. A closing backslash survives, as in C:\SRC\, and an empty
// name gives the root.
INSTANTIATE_TEST_SUITE_P(
    ShortNameRules, CanonicalNameTest,
    ::testing::Values(
        NameCase{"invoice.prg", "C:\\INVOICE.PRG"}, NameCase{"..\\X.PRG", "", kBadFileName},
        NameCase{"SRC\\..\\X.PRG", "C:\\X.PRG"}, NameCase{"c:x.prg", "C:\\X.PRG"},
        NameCase{"C:\\WORK\\INVOICE.PRG", "C:\\WORK\\INVOICE.PRG"},
        NameCase{"src/sub/a.b", "C:\\SRC\\SUB\\A.B"},
        NameCase{"ABCDEFGHI", "C:\\ABCDEFGH.I"},  // 9th character starts the extension
        NameCase{"ABCDEFGHIJKL", "C:\\ABCDEFGH.IJK"}, NameCase{"ABCDEFGH.IJK", "C:\\ABCDEFGH.IJK"},
        NameCase{"ABCDEFGHI.J", "", kBadFileName},       // a "." after the 9th character
        NameCase{"LONGPROCNAME.PRG", "", kBadFileName},  // inserted "." then a second one
        NameCase{"C:\\SRC\\LONGPROCNAME.PRG", "", kBadFileName},
        NameCase{"A.PRGX", "C:\\A.PRG"},  // 4th extension character dropped
        NameCase{"A.B.C", "", kBadFileName}, NameCase{".\\A.PRG", "C:\\A.PRG"},
        NameCase{"..", "", kBadFileName}, NameCase{".HIDDEN", "", kBadFileName},
        NameCase{"...", "", kBadFileName}, NameCase{"NAME.", "C:\\NAME"},
        NameCase{"A\"B", "", kBadFileName}, NameCase{"A+B", "", kBadFileName},
        NameCase{"A,B", "", kBadFileName}, NameCase{"A;B", "", kBadFileName},
        NameCase{"A<B", "", kBadFileName}, NameCase{"A=B", "", kBadFileName},
        NameCase{"A>B", "", kBadFileName}, NameCase{"A[B", "", kBadFileName},
        NameCase{"A]B", "", kBadFileName}, NameCase{"A|B", "", kBadFileName},
        NameCase{"LPT1:", "", kBadFileName},  // a colon after the drive prefix
        NameCase{"C:A:B", "", kBadFileName}, NameCase{std::string("A\x1F"), "", kBadFileName},
        NameCase{std::string("A\tB"), "", kBadFileName},
        NameCase{"A\\\\B", "", kBadFileName},  // an empty component on the way
        NameCase{"*.PRG", "C:\\*.PRG", 0, true},
        NameCase{"src\\inv?ice", "C:\\SRC\\INV?ICE", 0, true}, NameCase{"SRC\\", "C:\\SRC\\"},
        NameCase{"C:", "C:\\"}, NameCase{"\\", "C:\\"},
        NameCase{"A\xE9.PRG", "C:\\A\xE9.PRG"},  // bytes above 127 are kept as they are
        NameCase{"A:\\SRC\\X.PRG", "", kDeviceUnavailable}, NameCase{"d:x", "", kDeviceUnavailable},
        NameCase{"d:LONGPROCNAME.PRG", "", kDeviceUnavailable},  // the drive is checked first
        NameCase{"", "C:\\"}),
    NameOf);

// The builder of one file's name after another gives what BuildCanonicalName gives for the whole
// name, wherever the directory's part ends, and whatever it completed before.
TEST(CanonicalNameBuilder, EverySplitBuildsAsTheWholeName) {
  std::vector<std::string> names = {"SRC\\CALC.PRG",
                                    "C:\\SRC\\SUB\\X.PRG",
                                    "src/..\\a.b",
                                    "\\:ABC",
                                    "SRC\\.",
                                    "SRC\\..",
                                    "S*C\\X.PRG",
                                    "SRC\\\\X",
                                    "..\\X.PRG",
                                    "c:x.prg",
                                    "C:\\SRC\\LONGPROCNAME.PRG",
                                    "SRC\\A.B.C",
                                    ".\\A.PRG",
                                    "d:\\x",
                                    "SRC\\",
                                    "C:",
                                    "\\",
                                    "",
                                    "SRC\\*.PRG",
                                    "SRC\\A+B"};
  // Names around the length limit: "C:" plus 13 times 9 characters is 119, and the endings bring
  // that to 129 and 130. In the third name ".." drops a directory again, so its completed form
  // would be 2 + 12 * 9 + 11 = 121 characters although the typed text is longer.
  std::string deep;
  for (int i = 0; i < 13; ++i) deep += "\\ABCDEFGH";
  names.push_back(deep + "\\ABCDEF.GH");
  names.push_back(deep + "\\ABCDEF.GHI");
  names.push_back(deep + "\\..\\ABCDEF.GHI");
  InMemoryFileSystem files;
  // The outcome as text: the completed form and whether it is a pattern, or the error.
  const auto outcome = [&](const std::function<void(CanonicalName&)>& build,
                           CanonicalName& into) -> std::string {
    // After an error only the number is compared; what the failed build left in the target is not
    // examined.
    try {
      build(into);
    } catch (const RunTimeError& e) {
      return "error " + std::to_string(e.number());
    }
    return FormOf(into) + (into.is_pattern ? " pattern" : "");
  };
  // Builder and target live outside the loops on purpose, so each build starts from what the
  // previous name, split or error left behind.
  CanonicalNameBuilder builder;
  CanonicalName built;
  // The second round lets the early names follow the long and failing ones at the end of the list,
  // an order the first round does not reach.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      // A fresh target for each name keeps the reference result independent of earlier builds.
      CanonicalName whole;
      const std::string expected = outcome(
          [&](CanonicalName& into) { BuildCanonicalName(name, files, false, into); }, whole);
      // The split runs one past the end of the name: "C:" is tried at 0, 1, 2 and 3, and the empty
      // name at 0 and 1.
      for (std::size_t split = 0; split <= name.size() + 1; ++split) {
        SCOPED_TRACE(::testing::Message() << name << " at " << split);
        EXPECT_EQ(
            outcome([&](CanonicalName& into) { builder.Build(name, split, files, false, into); },
                    built),
            expected);
      }
    }
  }
}

// Under Linux names: the components as given, nothing refused.
TEST(LinuxName, ComponentsAsGiven) {
  struct Case {
    std::string input;
    std::vector<std::string> components;
    bool pattern = false;
    bool unnamable = false;
  };
  // A leading separator becomes the component "/", a trailing one leaves an empty last component,
  // and "." and empty components in between vanish, while ".." stays. A component of 255
  // characters is still namable, one of 256 is not.
  const Case cases[] = {
      {"Demo.PRG", {"Demo.PRG"}},
      {"./examples//demo.PRG", {"examples", "demo.PRG"}},
      {"../src/./Calc.Prg", {"..", "src", "Calc.Prg"}},
      {"/home/me/src/", {"/", "home", "me", "src", ""}},
      {"\\tmp\\x", {"/", "tmp", "x"}},
      {"/", {"/", ""}},
      {"", {}},
      {"c:x.prg", {"c:x.prg"}},
      {"a.b.c.d/PrintReport.prg", {"a.b.c.d", "PrintReport.prg"}},
      {"s*/x?.prg", {"s*", "x?.prg"}, true},
      {std::string(256, 'n'), {std::string(256, 'n')}, false, true},
      {"d/" + std::string(255, 'n'), {"d", std::string(255, 'n')}},
  };
  CanonicalName name;
  // Six stale entries outnumber the longest expected list, which has five, so leftovers would
  // show. The same object serves all cases, so the flags must be reset too: the 256-character name
  // follows a pattern, and a namable one follows it.
  name.components = {"stale", "stale", "stale", "stale", "stale", "stale"};
  for (const Case& c : cases) {
    BuildLinuxName(c.input, name);
    EXPECT_EQ(name.components, c.components) << c.input;
    EXPECT_EQ(name.is_pattern, c.pattern) << c.input;
    EXPECT_EQ(name.unnamable, c.unnamable) << c.input;
  }
}

TEST(CanonicalNameLength, HoldsAtMost129Characters) {
  InMemoryFileSystem files;
  std::string directories;
  for (int i = 0; i < 13; ++i) directories += "\\ABCDEFGH";  // "C:" and these: 119 characters
  // 119 characters plus the 10 of "\ABCDEF.GH" reach the limit exactly; one more extension letter
  // must raise the error.
  EXPECT_EQ(FormOf(Canonical(directories + "\\ABCDEF.GH", files)).size(), 129u);
  try {
    Canonical(directories + "\\ABCDEF.GHI", files);
    FAIL() << "130 characters accepted";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), kBadFileName);
  }
}

TEST(CanonicalNameDrive, MediumConditionsOfTheDriveRaiseTheirErrors) {
  struct Case {
    FsError error;
    int number;
  };
  for (Case c :
       {Case{FsError::kNoMedium, kDiskNotReady}, Case{FsError::kUnknownMedium, kDiskMediaError},
        Case{FsError::kDeviceFailure, kDeviceIoError}, Case{FsError::kOther, kDeviceUnavailable}}) {
    // A new file system for each case, so that the first kQuerySpace call is the one this case's
    // name causes.
    InMemoryFileSystem files;
    files.FailNth(InMemoryFileSystem::Operation::kQuerySpace, 1, c.error);
    try {
      Canonical("X.PRG", files);
      // Unlike FAIL, this does not return from the test, so the remaining conditions are still
      // tried.
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), c.number);
    }
  }
}

}  // namespace
}  // namespace linevet::names
