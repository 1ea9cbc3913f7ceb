/*
 * Checks how a path becomes an archive name, when that name needs the UTF-8 flag, and how a
 * command line fills an Options value. The name tests call StoredName and NeedsUtf8Flag directly
 * on literal cases. The option tests go through Parse, which puts a program name in front, and
 * expect either the right fields or a refusal with a non-empty error.
 */
#include <gtest/gtest.h>

#include "pack/inputs.h"
#include "pack/options.h"

namespace pack {
namespace {

// A ".." drops the folder before it, and one with nothing left to drop vanishes: a/../../b loses
// a, ignores the second "..", and ends as b.
TEST(StoredNameTest, RelativeWithoutDotsOrRoot) {
  struct {
    const char* path;
    bool junk;
    const char* stored;
  } cases[] = {
      {"a/b/c.txt", false, "a/b/c.txt"},
      {"./a//b/./c", false, "a/b/c"},
      {"/etc/passwd", false, "etc/passwd"},
      {"../../x/y", false, "x/y"},
      {"a/../../b", false, "b"},
      {"a/b/..", false, "a"},
      {"dir/sub/file", true, "file"},
      {"..", false, ""},
      {"/", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StoredName(c.path, c.junk), c.stored) << c.path;
}

TEST(StoredNameTest, Utf8FlagOnlyForValidNonAscii) {
  EXPECT_FALSE(NeedsUtf8Flag("plain.txt"));
  EXPECT_TRUE(NeedsUtf8Flag("caf\xC3\xA9.txt"));
  EXPECT_FALSE(NeedsUtf8Flag("caf\xE9.txt"));  // a legacy code page byte
  // A lead byte without its continuation byte is not valid UTF-8, so the flag stays off.
  EXPECT_FALSE(NeedsUtf8Flag("cut\xC3"));
}

bool Parse(std::vector<const char*> args, Options* options,
           std::string* error) {
  args.insert(args.begin(), "vordex-pack");
  return ParseOptions(static_cast<int>(args.size()), args.data(), options,
                      error);
}

TEST(OptionsTest, ReadsEveryOptionForm) {
  Options o;
  std::string error;
  // The short switches share one dash, -ooutput and -T3 carry their values attached, and "--" ends
  // the options, which makes -file an input.
  ASSERT_TRUE(Parse({"-rjq", "-ooutput", "-m", "shrink", "--comment-file=c.txt",
                     "--confirm", "-9", "-T3", "--", "-file"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.threads, 3);
  EXPECT_EQ(o.output, "output");
  EXPECT_EQ(o.method, Method::kShrink);
  EXPECT_TRUE(o.recurse && o.junk_paths && o.quiet && o.confirm);
  EXPECT_EQ(o.comment_file, "c.txt");
  EXPECT_EQ(o.level, 9);
  EXPECT_EQ(o.inputs, std::vector<std::string>{"-file"});
  EXPECT_EQ(o.target, Target::kLinux);
  ASSERT_TRUE(Parse({"-o", "o", "--target=windows", "in"}, &o, &error));
  EXPECT_EQ(o.target, Target::kWindows);
}

TEST(OptionsTest, RefusesBadCommandLines) {
  const std::vector<std::vector<const char*>> bad = {
      {"in"},                                // no output
      {"-o", "out"},                         // nothing to pack
      {"-o", "out", "-m", "deflate", "in"},  // unknown method
      {"-o", "out", "-x", "in"},             // unknown option
      {"-o"},                                // missing value
      {"-o", "out", "-c", "t", "--comment-file", "f", "in"},
      {"-o", "out", "-T", "0", "in"},      // no threads
      {"-o", "out", "--threads=x", "in"},  // not a number
      {"-o", "out", "--target", "dos", "in"},
      {"-o", "out", "--target=linux", "--stub", "s", "in"},
  };
  for (const auto& args : bad) {
    // Fresh for each line, so an error left by one case cannot satisfy the check of the next.
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(args, &o, &error)) << args.size();
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace pack
