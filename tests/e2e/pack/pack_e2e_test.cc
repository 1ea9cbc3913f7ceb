// The builder end to end: every archive it writes must pass unzip -t, 7zz t
// and the stub's own -t, and extract to the input bytes.
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/pack/pack_test_util.h"
#include "support/fixtures.h"

namespace pack_e2e {
namespace {

// ListTree gives a folder with a trailing '/', so only file contents are added up. The sum comes
// from the inputs on disk and not from the archive, which lets it check the uncompressed total the
// builder prints.
uint64_t TotalSize(const std::string& folder) {
  uint64_t total = 0;
  for (const std::string& path : ListTree(folder)) {
    if (path.back() != '/') total += ReadFile(folder + "/" + path).size();
  }
  return total;
}

// Each method packs the same inputs, which sit at the edges: no bytes, one byte, data with little
// or much repetition, and lengths around window sizes.
TEST_F(PackTest, EdgeSizesWithEveryMethod) {
  Put("in/empty", "");
  Put("in/one", "\x5A");
  Put("in/random", Random(100000, 1));
  Put("in/repetitive", std::string(1 << 20, 'x'));
  Put("in/text", Text(300000, 2));
  // Implode looks back through a window of 4096 or 8192 bytes. These lengths fill such a window
  // exactly, fill it two or more times over, or run one byte past that (16385). The length is also
  // the seed, so the texts differ.
  for (size_t size : {4096, 8192, 12288, 16384, 16385}) {
    Put("in/window-" + std::to_string(size),
        Text(size, static_cast<uint32_t>(size)));
  }
  Put("in/zeros-then-text", std::string(5000, '\0') + Text(5000, 3));
  for (const char* method : {"best", "implode", "shrink", "store"}) {
    std::string name = std::string(method) + ".run";
    // The ASSERT ends the test if packing fails, because Verify needs the archive. With -j the
    // names are stored without "in/", hence no prefix is passed below.
    ASSERT_TRUE(
        Quiet(Pack({"-q", "-m", method, "-o", name, "-r", "-j", "in"})));
    Verify(name, "in");
  }
}

TEST_F(PackTest, FixtureContentsRoundTrip) {
  SKIP_UNLESS_FIXTURES();
  dir_.MakeDir("in");
  for (const char* archive :
       {"SHRUNK.ZIP", "Zip.shrink.zip", "imploding-4Kdict-2trees.zip",
        "imploding-8Kdict-3trees.zip"}) {
    // Each archive gets a folder of its own, so equal file names in two archives cannot overwrite
    // each other.
    std::string folder = std::string("in/") + archive;
    RunResult r = Tool("unzip", {"-qo", FixturePath(archive), "-d", folder});
    ASSERT_EQ(r.exit_code, 0) << r.Describe();
  }
  for (const char* method : {"best", "implode", "shrink"}) {
    std::string name = std::string(method) + ".run";
    ASSERT_TRUE(Quiet(Pack({"-q", "-m", method, "-o", name, "-r", "in"})));
    Verify(name, "in", "in/");
  }
}

TEST_F(PackTest, NestedFoldersKeepTheirPaths) {
  // The seed is fixed, so every run makes the same file sizes, from 0 to 2999 bytes. As 3 and 7
  // share no factor, the 300 files spread over all 21 folder pairs.
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    Put("tree/level" + std::to_string(i % 3) + "/sub" + std::to_string(i % 7) +
            "/file" + std::to_string(i) + ".txt",
        Text(random() % 3000, static_cast<uint32_t>(i)));
  }
  // Without -q the builder reports its work. The expected report is rebuilt from the finished
  // archive's own headers plus the input sizes, so the archive has to be read before the output
  // can be compared.
  RunResult packed = Pack({"-o", "tree.run", "-r", "tree"});
  EXPECT_EQ(packed.exit_code, 0) << packed.Describe();
  std::string bytes = ReadFile(dir_.Join("tree.run"));
  EXPECT_EQ(packed.out,
            AddingLines(bytes) +
                Summary("tree.run", bytes, TotalSize(dir_.Join("tree"))));
  EXPECT_EQ(packed.err, "");
  Verify("tree.run", "tree", "tree/");
  RunResult list = Tool("unzip", {"-Z1", "tree.run"});
  // File 5 lands here because 5 % 3 is 2 and 5 % 7 is 5.
  EXPECT_TRUE(HasLine(list.out, "tree/level2/sub5/file5.txt")) << list.out;
}

TEST_F(PackTest, ThreadsChangeNothingButTheTime) {
  // Small entries are packed ahead on other threads, into memory; large
  // ones here, straight into the file. Either way every entry must come out
  // the same, so the file does not depend on the thread count.
  Put("in/a-empty", "");
  Put("in/b-tiny", "abababa");
  // Sizes grow from 100 bytes to 100 + 997 * 39 = 38983, so the small entries take unequal time
  // and may finish out of order when several threads pack them.
  for (int i = 0; i < 40; ++i) {
    Put("in/c-text" + std::to_string(i),
        Text(100 + 997 * i, static_cast<uint32_t>(20 + i)));
  }
  Put("in/d-large", Text(1300000, 60));
  Put("in/e-noise", Random(70000, 61));
  Put("in/f-few", Random(200000, 62, 3));
  for (const char* method : {"best", "shrink"}) {
    SCOPED_TRACE(method);
    std::vector<std::string> files;
    for (const char* threads : {"1", "4"}) {
      std::string name = std::string(method) + "-" + threads + ".run";
      ASSERT_TRUE(Quiet(Pack(
          {"-q", "-T", threads, "-m", method, "-o", name, "-r", "-j", "in"})));
      files.push_back(ReadFile(dir_.Join(name)));
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole archives. As the two
    // files must be equal, verifying the one made with four threads covers both.
    EXPECT_TRUE(files[0] == files[1]);
    Verify(std::string(method) + "-4.run", "in");
  }
}

TEST_F(PackTest, FiftyMegabytes) {
  // 30 MiB of text followed by 20 MiB of noise, 52428800 bytes in one entry, so the data stops
  // being compressible partway through.
  Put("in/big.bin", Text(30 << 20, 8) + Random(20 << 20, 9));
  ASSERT_TRUE(Quiet(Pack({"-q", "-o", "big.run", "in/big.bin"})));
  Verify("big.run", "in", "in/");
}

TEST_F(PackTest, FromArchiveCopiesOldMethodsAndRepacksDeflated) {
  // SetUp requires only unzip and 7zz, so a test that needs zip has to check for it itself.
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  Put("in/a.txt", Text(50000, 11));
  Put("in/b.bin", Random(3000, 12, 4));
  // zip -r also stores an entry for the folder "in/" itself. Verify accepts just the two file
  // names, so the builder must leave that entry out of from.run.
  RunResult zipped = Tool("zip", {"-q", "-9", "-r", "deflated.zip", "in"});
  ASSERT_EQ(zipped.exit_code, 0) << zipped.Describe();
  ASSERT_TRUE(Quiet(Pack({"-q", "--from", "deflated.zip", "-o", "from.run"})));
  Verify("from.run", "in", "in/");
  for (const ListedEntry& entry : ListEntries(ReadFile(dir_.Join("from.run"))))
    EXPECT_NE(entry.method, 8) << entry.name << " is still deflated";
}

// A real imploded archive passes through byte for byte.
TEST_F(PackTest, FromArchiveCopiesImplodedEntriesAsTheyAre) {
  SKIP_UNLESS_FIXTURES();
  const std::string fixture = FixturePath("imploding-8Kdict-3trees.zip");
  ASSERT_TRUE(Quiet(Pack({"-q", "--from", fixture, "-o", "copy.run"})));
  std::vector<ListedEntry> original = ListEntries(ReadFile(fixture));
  std::vector<ListedEntry> copied =
      ListEntries(ReadFile(dir_.Join("copy.run")));
  // The loop below indexes both lists by the same number, so the counts must agree first. It also
  // means that the entries must keep their order.
  ASSERT_EQ(copied.size(), original.size());
  for (size_t i = 0; i < copied.size(); ++i) {
    SCOPED_TRACE(original[i].name);
    EXPECT_EQ(copied[i].name, original[i].name);
    EXPECT_EQ(copied[i].method, original[i].method);
    // For an imploded entry these two flag bits give the window size (8K or 4K) and the number of
    // trees (three or two). The copied data could not be decoded if they changed; the other flag
    // bits are left out of the comparison.
    EXPECT_EQ(copied[i].flags & 6, original[i].flags & 6);
    EXPECT_EQ(copied[i].crc32, original[i].crc32);
    EXPECT_EQ(copied[i].uncompressed_size, original[i].uncompressed_size);
    EXPECT_TRUE(copied[i].data == original[i].data);
  }
  // There is no input folder for Verify to compare with here, so the stub's own test checks that
  // the copied data still unpacks.
  RunResult own = RunProgram(dir_.Join("copy.run"), {"-t"});
  EXPECT_EQ(own.exit_code, 0) << own.Describe();
}

TEST_F(PackTest, RefusalsLeaveNoOutput) {
  const std::string text = Text(1000, 13);
  Put("in/a.txt", text);
  // An output file that already exists, with known bytes, shows whether a refused run truncates or
  // replaces it.
  Put("kept.run", "\x01\x02\x03");
  if (HaveTool("zip")) {
    ASSERT_EQ(
        Tool("zip", {"-q", "-Z", "bzip2", "bz.zip", "in/a.txt"}).exit_code, 0);
    ASSERT_EQ(
        Tool("zip", {"-q", "-P", "secret", "enc.zip", "in/a.txt"}).exit_code,
        0);
  }
  // Taken after the zip archives are made, since they would otherwise count as files left behind.
  const std::vector<std::string> before = ListTree(dir_.path());
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    // Given without the final newline, which the comparison adds.
    std::string message;  // standard error
    bool needs_zip;
  } cases[] = {
      {"missing input",
       {"-o", "kept.run", "nothing-here"},
       1,
       "vordex-pack: cannot read nothing-here: No such file or directory",
       false},
      {"folder without -r",
       {"-o", "kept.run", "in"},
       1,
       "vordex-pack: in is a folder (-r packs what it holds)",
       false},
      {"unwritable folder",
       {"-o", "no/such/folder/out.run", "in/a.txt"},
       1,
       "vordex-pack: cannot create a file in no/such/folder: No such file or "
       "directory",
       false},
      {"comment with an end record",
       {"-c", std::string("PK\x05\x06", 4), "-o", "kept.run", "in/a.txt"},
       1,
       "vordex-pack: the comment holds the bytes of a ZIP end record (PK 05 "
       "06), which would hide the real one",
       false},
      {"bzip2 entry",
       {"--from", "bz.zip", "-o", "kept.run"},
       1,
       "vordex-pack: bz.zip: entry in/a.txt uses method 12 (bzip2), which is "
       "not supported (only stored, shrunk, imploded and deflated)",
       true},
      {"encrypted entry",
       {"--from", "enc.zip", "-o", "kept.run"},
       1,
       "vordex-pack: enc.zip: entry in/a.txt is encrypted, which is not "
       "supported",
       true},
      {"bad option",
       {"-o", "kept.run", "--bogus", "in/a.txt"},
       2,
       "vordex-pack: unknown option --bogus\nTry 'vordex-pack --help' for "
       "more information.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_zip && !HaveTool("zip")) continue;
    RunResult r = Pack(c.arguments);
    EXPECT_TRUE(r.exited && r.exit_code == c.exit_code) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n");
    // The tree listing holds names alone, so the contents of kept.run need a check of their own.
    EXPECT_EQ(ReadFile(dir_.Join("kept.run")), "\x01\x02\x03");
    EXPECT_EQ(ListTree(dir_.path()), before) << "a file was left or removed";
  }
}

TEST_F(PackTest, CommentAndConfirmationByte) {
  Put("in/a.txt", Text(2000, 14));
  ASSERT_TRUE(Quiet(Pack({"-q", "-c", "Hello from the archive", "--confirm",
                          "-o", "c.run", "in/a.txt"})));
  std::string comment;
  ListEntries(ReadFile(dir_.Join("c.run")), &comment);
  // --confirm adds the byte 0x13 to the end of the stored comment. The stub takes it as the
  // request to ask and does not show it, so Verify is given the comment without it.
  EXPECT_EQ(comment, "Hello from the archive\x13");
  // Testing shows the comment and asks nothing.
  Verify("c.run", "in", "in/", "Hello from the archive");
  // Extracting asks; without a keyboard the answer is no.
  dir_.MakeDir("x");
  // RunProgram works in dir_, where the inputs already lie. Running in the empty folder x instead
  // makes any extracted file show up in the listing, which must stay empty after the refusal with
  // code 12.
  RunOptions options;
  options.keyboard = Keyboard::kNone;
  options.working_dir = dir_.Join("x");
  RunResult extract = test_support::Run(dir_.Join("c.run"), options);
  EXPECT_TRUE(extract.exited && extract.exit_code == 12) << extract.Describe();
  EXPECT_EQ(ListTree(dir_.Join("x")), std::vector<std::string>{});
}

TEST_F(PackTest, EntriesKeepTimeAndReadOnlyAttribute) {
  Put("ro.txt", Text(100, 15), 0440);
  RunResult touched = Tool("touch", {"-d", "2001-02-03 04:05:06", "ro.txt"});
  ASSERT_EQ(touched.exit_code, 0) << touched.Describe();
  ASSERT_TRUE(Quiet(Pack({"-q", "-o", "t.run", "ro.txt"})));
  std::vector<ListedEntry> entries = ListEntries(ReadFile(dir_.Join("t.run")));
  ASSERT_EQ(entries.size(), 1u);
  // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below: 21
  // << 9 | 2 << 5 | 3 is 10819.
  EXPECT_EQ(entries[0].mod_date, (2001 - 1980) << 9 | 2 << 5 | 3);
  // A DOS time counts seconds in steps of two, so the even second 6 is stored as 3 and loses
  // nothing: 4 << 11 | 5 << 5 | 3 is 8355.
  EXPECT_EQ(entries[0].mod_time, 4 << 11 | 5 << 5 | 6 / 2);
  EXPECT_EQ(entries[0].external_attributes & 0xFF, 0x01u);  // read-only
  RunResult verbose = Tool("unzip", {"-Z", "-v", "t.run"});
  EXPECT_TRUE(HasLine(verbose.out,
                      "  minimum software version required to extract:   1.0"))
      << verbose.out;
  // unzip shows the entry read-only.
  RunResult listed = Tool("unzip", {"-Z", "-s", "t.run"});
  std::vector<std::string> lines;
  // Cuts the listing at each newline; text after the last one would be dropped. The entry is the
  // third of the four lines expected, so the count is asserted before lines[2] is used.
  for (size_t at = 0, end;
       (end = listed.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(listed.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << listed.out;
  EXPECT_EQ(lines[2].substr(0, 4), "-r--") << listed.out;
  EXPECT_EQ(lines[2].substr(lines[2].size() - 7), " ro.txt") << listed.out;
}

// Packed on Linux, an entry says it was made on Unix and carries the file's
// mode, which unzip restores; the DOS read-only bit stays for readers that
// know only that.
TEST_F(PackTest, EntriesCarryTheUnixMode) {
  Put("in/run.sh", "#!/bin/sh\necho hi\n", 0755);
  Put("in/notes.txt", "notes\n", 0640);
  Put("in/locked.txt", "locked\n", 0444);
  ASSERT_TRUE(Quiet(Pack({"-q", "-o", "modes.run", "-r", "-j", "in"})));
  // In name order, which is the order the archive must have, although the files were created in
  // another. The modes include the regular file type, 0100000.
  const struct {
    const char* name;
    uint32_t mode;
    uint32_t dos;
  } rows[] = {{"locked.txt", 0100444, 0x01},
              {"notes.txt", 0100640, 0},
              {"run.sh", 0100755, 0}};
  std::vector<ListedEntry> entries =
      ListEntries(ReadFile(dir_.Join("modes.run")));
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(entries[i].name, rows[i].name);
    EXPECT_EQ(entries[i].version_made_by >> 8, 3);  // Unix
    // The mode fills the upper 16 bits and the DOS attributes the low byte. For locked.txt,
    // 0100444 is 0x8124, so the whole field is 0x81240001.
    EXPECT_EQ(entries[i].external_attributes, rows[i].mode << 16 | rows[i].dos);
  }
  // Has to run before the loop below, which looks at the files Verify extracts into
  // unzipped-modes.run.
  Verify("modes.run", "in");
  for (const auto& row : rows) {
    struct stat info;
    ASSERT_EQ(
        stat(dir_.Join(std::string("unzipped-modes.run/") + row.name).c_str(),
             &info),
        0);
    EXPECT_EQ(info.st_mode, row.mode) << row.name;
  }
}

}  // namespace
}  // namespace pack_e2e
