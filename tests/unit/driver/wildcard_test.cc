#include "driver/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace driver {
namespace {

struct Case {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(MatchPattern, FollowsTheBaseAndRestRules) {
  const Case kCases[] = {
      // The documented examples.
      {"*.*", "README", true},
      {"*.*", "README.TXT", true},
      {"*.*", "DIR/SUB/A.TXT", true},
      {"*.*", "A.B.C", true},
      {"*.*", "NAME.", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.TXT", "DIR/SUB/A.TXT", true},
      {"*.TXT", "A", false},
      {"FILE.TXT", "DIR/FILE.TXT", false},
      {"DIR/*.*", "DIR/SUB/A.TXT", true},
      {"*/A.TXT", "DIR/A.TXT", false},
      {"A*", "ABX", true},
      {"A*X", "ABX", false},
      {"AB?", "AB", true},
      {"AB?", "ABCD", false},
      {"AB?X", "AB", false},
      {"AB?.TXT", "AB.TXT", true},
      {"ABC.", "ABC", true},
      {"ABC.", "ABC.TXT", false},
      {"ABC.*", "ABC", true},
      {"ABC.?", "ABC", true},
      {"*.?", "ABC", false},
      {"*.", "ABC", true},
      {"ABC.T?T", "ABC.TT", false},
      {"ABC.TX??", "ABC.TX", true},
      {"ABC.T*X", "ABC.TXT", true},
      {"ABC.*", "ABC.TXT.BAK", true},
      {"A?C", "A.C", false},
      {"*.X/A", "DIR.X/A", true},

      // Empty pattern and empty name.
      {"", "", true},
      {"", "A", false},
      {"A", "", false},
      {"*", "", true},
      {"?", "", true},
      {"*.*", "", true},
      // A '*' that the name holds does not stand in for the pattern's.
      {"*.*", "A.*", true},
      {"*.*", "A.*B", true},
      {"*.*", "*.A", true},
      {"A.T*", "A.T*X", true},
      {"A.T*X", "A.T*Y", true},
      {"A.?", "A.*B", false},
      {".", "", true},

      // '?' at the ends of base and rest: one character or none.
      {"A?", "A", true},
      {"A?", "AB", true},
      {"A?", "ABC", false},
      {"A?.T?", "A.T", true},
      {"A?.T?", "AB.TX", true},
      {"A?.T?", "ABC.T", false},
      {"A?.T?", "A.TXY", false},
      {"A.??", "A.", true},
      {"A.?X", "A.", false},

      // '*' in the rest ends the comparison, whatever follows it.
      {"A.*X", "A.B", true},
      {"A.B*", "A.B", true},
      {"A.B*", "A.BCD.E", true},
      {"A.B*", "A.C", false},
      {"A.*", "A..B", true},

      // A pattern's base that ends first must meet the end of the name's.
      {"A.*", "AB", false},
      {"A.BC", "ABC", false},

      // '/' is ordinary: '?' and '*' in the base cross it.
      {"DIR/*", "DIR/FILE", true},
      {"DIR/*", "DIR/FILE.TXT", false},
      {"D?R/A.TXT", "DIR/A.TXT", true},
      {"DIR?A", "DIR/A", true},
      {"*", "DIR/SUB/README", true},
      {"*.TXT", "DIR.OLD/A.TXT", false},

      // Several dots: only the first splits, the rest is literal.
      {"*.TXT", "A.TXT.BAK", false},
      {"*.TXT.BAK", "A.TXT.BAK", true},
      {"*.BAK", "A.TXT.BAK", false},
      {"A", "A.", true},
      {"A", "A.B", false},
      {"A.B.C", "A.B.C", true},
      {".PROFILE", ".PROFILE", true},
      {"*", ".PROFILE", false},

      // Bytes are compared exactly; folding a to z is the caller's job.
      {"README", "readme", false},
      {"\xC9T\xC9.TXT", "\xC9T\xC9.TXT", true},
      {"\xC9T\xC9.TXT", "\xE9T\xE9.TXT", false},
      {"?T?.TXT", "\xE9T\xE9.TXT", true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.matches)
        << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
  }
}

// Selection takes "*.*" alone to select every entry without asking the
// matcher: every name of up to five bytes from the characters that decide
// anything.
TEST(MatchPattern, StarDotStarMatchesEveryName) {
  const char kBytes[] = {'A', '.', '*', '?', '/'};
  constexpr size_t kCount = sizeof kBytes;
  for (size_t length = 0; length <= 5; ++length) {
    size_t total = 1;
    for (size_t i = 0; i < length; ++i) total *= kCount;
    for (size_t n = 0; n < total; ++n) {
      std::string name;
      for (size_t i = 0, rest = n; i < length; ++i, rest /= kCount) {
        name += kBytes[rest % kCount];
      }
      ASSERT_TRUE(MatchPattern("*.*", name.c_str()))
          << "name \"" << name << "\"";
    }
  }
}

}  // namespace
}  // namespace driver
