// The Windows layer's two rules that are plain code: which stored names
// Windows would not create as given, and how a command line splits into
// words. Tested here, on any system, against tables of the cases that
// decide them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line_words.h"
#include "platform/windows_names.h"

namespace {

bool Refused(const std::u16string& name) {
  return platform::IsRefusedWindowsName(name.data(), name.size());
}

TEST(WindowsNamesTest, RefusedAtAnyLevel) {
  const std::u16string kRefused[] = {
      // Devices, with any extension, in any case, also with blanks before
      // the extension, and as a folder of the path.
      u"CON", u"con", u"Con.txt", u"NUL.tar.gz", u"nul", u"PRN", u"AUX",
      u"AUX .txt", u"COM1", u"com9.log", u"COM0", u"LPT1", u"lpt9",
      u"COM\u00B9", u"LPT\u00B2.x", u"LPT\u00B3", u"CONIN$", u"conout$.x",
      u"a/CON/b.txt", u"dir/nul", u"PRN/x",
      // Streams and drives.
      u"a.txt:stream", u"C:x", u"C:", u"a/b:c/d",
      // Forbidden characters, control characters among them.
      u"a<b", u"a>b", u"a\"b", u"a|b", u"a?b", u"a*b", u"a\\b", u"\\etc",
      u"tab\tname", u"\x1b[8m", u"\x7f\x01",
      // A last dot or blank, which Windows drops: ".", ".." and "..." too.
      u"dot.", u"blank ", u".", u"..", u"...", u"a/../b", u"folder./x",
      u"folder /x", u"a/b."};
  for (const std::u16string& name : kRefused) {
    EXPECT_TRUE(Refused(name)) << std::string(name.begin(), name.end());
  }
}

TEST(WindowsNamesTest, OrdinaryNamesBesideThem) {
  const std::u16string kOrdinary[] = {
      u"",           u"a",     u"CONFIG.SYS", u"COM10",      u"COM",
      u"LPT",        u"LPTX",  u"NULL.TXT",   u"x.CON",      u"CON_X",
      u"CONSOLE",    u"COMA",  u"COM1X",      u"a..b",       u"..dots",
      u".hidden",    u"dir/",  u"a//b",       u"sub/ok.txt", u"\u00FC.TXT",
      u"\u8868.TXT", u" lead", u"in/COM0X/i"};
  for (const std::u16string& name : kOrdinary) {
    EXPECT_FALSE(Refused(name)) << std::string(name.begin(), name.end());
  }
}

std::vector<std::u16string> Split(const std::u16string& line) {
  std::u16string words(line.size() + 1, u'#');
  size_t count =
      platform::SplitCommandLine(line.data(), line.size(), &words[0]);
  std::vector<std::u16string> split;
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t end = words.find(u'\0', start);
    split.push_back(words.substr(start, end - start));
    start = end + 1;
  }
  return split;
}

TEST(CommandLineWordsTest, SplitAsTheSystemsRuntimeSplits) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> words;
  } cases[] = {
      {u"", {u""}},
      {u"prog", {u"prog"}},
      {u"prog a  b\tc   ", {u"prog", u"a", u"b", u"c"}},
      // The program's name: quotes group, backslashes are plain.
      {u"\"C:\\Program Files\\x.exe\" -t",
       {u"C:\\Program Files\\x.exe", u"-t"}},
      {u"\"C:\\dir\\\"x y", {u"C:\\dir\\x", u"y"}},
      {u"\"pro g\"x y", {u"pro gx", u"y"}},
      // Quotes group and go, also in the middle of a word.
      {u"p \"out dir/\" *.TXT", {u"p", u"out dir/", u"*.TXT"}},
      {u"p a\"b c\"d", {u"p", u"ab cd"}},
      {u"p \"\"", {u"p", u""}},
      {u"p \"open to the end", {u"p", u"open to the end"}},
      // Backslashes: plain unless they stand before a quote.
      {u"p a\\b\\\\c\\", {u"p", u"a\\b\\\\c\\"}},
      {u"p \"out dir\\\\\" x", {u"p", u"out dir\\", u"x"}},
      {u"p a\\\"b", {u"p", u"a\"b"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
      // Two quotes inside quotes are one quote, and the quoting goes on.
      {u"p \"a\"\"b c\"", {u"p", u"a\"b c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.line), c.words)
        << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
