// The shown form of stored names: every control a terminal would obey comes
// out visible, and everything else exactly as stored.
#include "zip/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Shown(const std::string& name) {
  std::string out(zip::ShownLength(name.data(), name.size()), '\0');
  EXPECT_LE(out.size(), zip::kShownGrowth * name.size());
  const size_t written = zip::ShowName(name.data(), name.size(), &out[0]);
  EXPECT_EQ(written, out.size());
  return out;
}

TEST(ShownName, Table) {
  const struct {
    const char* what;
    std::string stored;
    std::string shown;
  } cases[] = {
      {"plain", "DOCS/README.TXT", "DOCS/README.TXT"},
      {"empty", "", ""},
      {"retitling the window", "\x1b]2;owned\x07x", "^[]2;owned^Gx"},
      {"moving up and erasing a line", "a\x1b[1A\x1b[2Kb", "a^[[1A^[[2Kb"},
      {"hiding what follows", "\x1b[8m", "^[[8m"},
      {"carriage return and line feed", "a\r\nb", "a^M^Jb"},
      {"NUL and the last C0 control", std::string("\0\x1f", 2), "^@^_"},
      {"DEL", "a\x7f", "a^?"},
      {"UTF-8 C1 controls, CSI among them", "\xc2\x80\xc2\x9b\xc2\x9f",
       "<U+0080><U+009B><U+009F>"},
      {"UTF-8 just outside the C1 range", "\xc2\xa0\xc3\xa9",
       "\xc2\xa0\xc3\xa9"},
      {"a lead byte at the end", "a\xc2", "a\xc2"},
      {"a lead byte before a control", "\xc2\x1b", "\xc2^["},
      {"DOS code-page letters", "\x80\x9b\xe1.TXT", "\x80\x9b\xe1.TXT"},
      {"a caret of its own", "a^b", "a^b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.stored), c.shown) << c.what;
  }
}

TEST(ShownName, EveryByteOutsideTheControlsIsKept) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const bool control = byte < 0x20 || byte == 0x7f;
    EXPECT_EQ(Shown(one).size(), control ? 2u : 1u) << byte;
    if (!control) {
      EXPECT_EQ(Shown(one), one) << byte;
    }
  }
}

// Names are measured eight bytes at a time: any byte at any place in a long
// name, and a C1 pair across the boundary of two such pieces, count as they
// do alone.
TEST(ShownName, EveryByteCountsTheSameAnywhereInALongName) {
  for (int byte = 0; byte < 256; ++byte) {
    const size_t alone = Shown(std::string(1, static_cast<char>(byte))).size();
    for (size_t at = 0; at < 20; ++at) {
      std::string name(20, 'a');
      name[at] = static_cast<char>(byte);
      EXPECT_EQ(zip::ShownLength(name.data(), name.size()), 19 + alone)
          << byte << " at " << at;
    }
  }
  for (size_t at = 0; at < 19; ++at) {
    std::string name(20, '~');
    name.replace(at, 2, "\xc2\x9b");
    EXPECT_EQ(Shown(name).size(), 18u + 8u) << at;
  }
}

TEST(ShownName, TheWorstCaseGrowth) {
  std::string stored;
  for (int i = 0; i < 100; ++i) stored += "\xc2\x9b";
  EXPECT_EQ(zip::ShownLength(stored.data(), stored.size()),
            zip::kShownGrowth * stored.size());
}

}  // namespace
