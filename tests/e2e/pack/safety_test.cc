// The builder never loses a user's file and never writes an archive it has
// not checked: every row runs the real vordex-pack on a folder made for it
// and compares the exit code, both output streams, the folder's listing and
// the bytes of every file in it before and after.
#include <ctype.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/pack/pack_test_util.h"
#include "support/zip_writer.h"

namespace pack_e2e {
namespace {

// Every regular file below the scratch folder with its bytes.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& path : ListTree(dir.path())) {
    struct stat info;
    if (lstat(dir.Join(path).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      files[path] = ReadFile(dir.Join(path));
  }
  return files;
}

// The central header of entry `index` of a ZIP file, changed in place.
void PatchCentral(const std::string& path, size_t index, size_t offset,
                  uint32_t value) {
  std::string bytes = ReadFile(path);
  size_t at = bytes.find(std::string("PK\x01\x02", 4));
  for (size_t i = 0; i < index; ++i)
    at = bytes.find(std::string("PK\x01\x02", 4), at + 4);
  for (int i = 0; i < 4; ++i)
    bytes[at + offset + i] = static_cast<char>(value >> (8 * i));
  FILE* file = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// The rows' set-up functions make their files through these.
class SafetyTest : public PackTest {
 public:
  using PackTest::dir_;
  using PackTest::Put;
  using PackTest::Tool;
  std::string Zip(const std::string& name, std::vector<ZipEntry> entries) {
    ZipArchive archive;
    archive.entries = std::move(entries);
    return Put(name, archive.Build());
  }
  // A deflated archive of one text file, made by zip.
  void Deflated(const std::string& name) {
    Put("deflate-me.txt", Text(20000, 31));
    RunResult made = Tool("zip", {"-q", "-9", name, "deflate-me.txt"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    ASSERT_EQ(unlink(dir_.Join("deflate-me.txt").c_str()), 0);
  }
};

struct Refusal {
  const char* name;
  std::function<void(SafetyTest&)> setup;
  std::vector<std::string> args;
  std::string err;  // after "vordex-pack: ", one line
};

const std::string kBig = Text(3000, 7);

const Refusal kRefusals[] = {
    {"the output named as an input",
     [](SafetyTest& t) { t.Put("notes.txt", "my notes\n"); },
     {"-o", "notes.txt", "notes.txt"},
     "notes.txt is the output; it cannot also be an input"},
    {"the output inside a folder walked with -r",
     [](SafetyTest& t) {
       t.Put("t/a.txt", "a\n");
       t.Put("t/b.txt", "b\n");
     },
     {"-o", "t/a.txt", "-r", "t"},
     "t/a.txt is the output; it cannot also be an input"},
    {"an input that links to the output",
     [](SafetyTest& t) {
       t.Put("notes.txt", "my notes\n");
       ASSERT_EQ(symlink("notes.txt", t.dir_.Join("link.txt").c_str()), 0);
     },
     {"-o", "notes.txt", "link.txt"},
     "link.txt is the output; it cannot also be an input"},
    {"an input that is a hard link of the output",
     [](SafetyTest& t) {
       t.Put("notes.txt", "my notes\n");
       ASSERT_EQ(link(t.dir_.Join("notes.txt").c_str(),
                      t.dir_.Join("hard.txt").c_str()),
                 0);
     },
     {"-o", "notes.txt", "hard.txt"},
     "hard.txt is the output; it cannot also be an input"},
    {"the output named as the comment file",
     [](SafetyTest& t) {
       t.Put("notes.txt", "my notes\n");
       t.Put("a.txt", "a\n");
     },
     {"-o", "notes.txt", "--comment-file", "notes.txt", "a.txt"},
     "notes.txt is the comment file and the output; it would be lost"},
    {"the output named as the stub",
     [](SafetyTest& t) {
       t.Put("stub.bin",
             "\x7f"
             "ELF a program");
       t.Put("a.txt", "a\n");
     },
     {"-o", "stub.bin", "--stub", "stub.bin", "a.txt"},
     "stub.bin is the stub and the output; it would be lost"},
    {"the output named as the archive of --from",
     [](SafetyTest& t) { t.Zip("old.zip", {Stored("a.txt", "a\n")}); },
     {"-o", "old.zip", "--from", "old.zip"},
     "old.zip is the archive of --from and the output; it would be lost"},
    {"nothing to pack",
     [](SafetyTest& t) { t.dir_.MakeDir("empty"); },
     {"-o", "out.run", "-r", "empty"},
     "nothing to pack: no file was found to store"},
    {"a FIFO as the output",
     [](SafetyTest& t) {
       t.Put("a.txt", "a\n");
       ASSERT_EQ(mkfifo(t.dir_.Join("out.run").c_str(), 0644), 0);
     },
     {"-o", "out.run", "a.txt"},
     "cannot write out.run: it is not a regular file, and only a regular "
     "file is replaced"},
    // A twin of /dev/null in the scratch folder: a builder that got this
    // wrong must not take the machine's own with it.
    {"a device as the output",
     [](SafetyTest& t) {
       t.Put("a.txt", "a\n");
       if (mknod(t.dir_.Join("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) !=
           0) {
         GTEST_SKIP() << "making a device node needs root";
       }
     },
     {"-o", "null", "a.txt"},
     "cannot write null: it is not a regular file, and only a regular file "
     "is replaced"},
    {"a symbolic link as the output",
     [](SafetyTest& t) {
       t.Put("a.txt", "a\n");
       t.Put("target.txt", "kept\n");
       ASSERT_EQ(symlink("target.txt", t.dir_.Join("out.run").c_str()), 0);
     },
     {"-o", "out.run", "a.txt"},
     "cannot write out.run: it is a symbolic link, and only a regular file "
     "is replaced"},
    {"a FIFO as an input",
     [](SafetyTest& t) {
       ASSERT_EQ(mkfifo(t.dir_.Join("pipe").c_str(), 0644), 0);
     },
     {"-o", "out.run", "pipe"},
     "pipe: a FIFO, not a regular file"},
    {"--from naming a FIFO",
     [](SafetyTest& t) {
       ASSERT_EQ(mkfifo(t.dir_.Join("pipe.zip").c_str(), 0644), 0);
     },
     {"-o", "out.run", "--from", "pipe.zip"},
     "cannot read pipe.zip: not a regular file"},
    {"--from: a deflated entry whose data fails its CRC",
     [](SafetyTest& t) {
       t.Deflated("bad.zip");
       PatchCentral(t.dir_.Join("bad.zip"), 0, 16, 0x12345678);
     },
     {"-o", "out.run", "--from", "bad.zip"},
     "bad.zip: entry deflate-me.txt: its data fails the CRC check; the "
     "archive is damaged"},
    {"--from: a deflated entry that states fewer bytes than it holds",
     [](SafetyTest& t) {
       t.Deflated("small.zip");
       PatchCentral(t.dir_.Join("small.zip"), 0, 24, 100);
     },
     {"-o", "out.run", "--from", "small.zip"},
     "small.zip: entry deflate-me.txt: its data holds more than the 100 "
     "bytes its header states; the archive is damaged"},
    {"--from: a stored entry that states 10^9 bytes of 1,200",
     [](SafetyTest& t) {
       ZipEntry entry = Stored("big.txt", kBig.substr(0, 1200));
       entry.uncompressed_size = 1000000000;
       t.Zip("lie.zip", {entry});
     },
     {"-o", "out.run", "--from", "lie.zip"},
     "lie.zip: entry big.txt: its data holds 1200 bytes, not the "
     "1000000000 bytes its header states; the archive is damaged"},
    {"--from: a shrunk entry of noise",
     [](SafetyTest& t) {
       ZipEntry entry;
       entry.name = "noise.txt";
       entry.method = 1;
       entry.data = Random(700, 41);
       entry.content = kBig;
       t.Zip("noise.zip", {entry});
     },
     {"-o", "out.run", "--from", "noise.zip"},
     "noise.zip: entry noise.txt: its shrunk data is damaged"},
    {"--from: an imploded entry whose trees are noise",
     [](SafetyTest& t) {
       ZipEntry entry;
       entry.name = "noise.txt";
       entry.method = 6;
       entry.data = std::string(40, '\xFF') + Random(700, 42);
       entry.content = kBig;
       t.Zip("trees.zip", {entry});
     },
     {"-o", "out.run", "--from", "trees.zip"},
     "trees.zip: entry noise.txt: its imploded data has a bad tree"},
    {"--from: a name holding a zero byte",
     [](SafetyTest& t) {
       t.Zip("zero.zip", {Stored("a.txt", "a\n"),
                          Stored(std::string("a.txt\0b", 7), "b\n")});
     },
     {"-o", "out.run", "--from", "zero.zip"},
     "zero.zip: entry a.txt^@b: its name holds a zero byte"},
};

class RefusalTest : public SafetyTest,
                    public ::testing::WithParamInterface<Refusal> {};

// Each of these is refused before anything is written: exit code 1, one line
// on standard error, nothing on standard output, and the folder as it was.
TEST_P(RefusalTest, LeavesEveryFileAsItWas) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  GetParam().setup(*this);
  if (IsSkipped()) return;
  const std::vector<std::string> listed = ListTree(dir_.path());
  const std::map<std::string, std::string> files = Snapshot(dir_);
  RunResult r = Pack(GetParam().args);
  EXPECT_TRUE(r.exited && r.exit_code == 1) << r.Describe();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vordex-pack: " + GetParam().err + "\n");
  EXPECT_EQ(ListTree(dir_.path()), listed);
  EXPECT_TRUE(Snapshot(dir_) == files) << "a file changed";
}

INSTANTIATE_TEST_SUITE_P(Runs, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += isalnum(static_cast<unsigned char>(*c))
                                         ? *c
                                         : '_';
                           return name;
                         });

TEST_F(SafetyTest, AnEarlierSelfExtractorInTheWalkIsSkippedAndSaidSo) {
  Put("t/a.txt", Text(500, 1));
  ASSERT_EQ(Pack({"-q", "-o", "t/old.run", "-r", "t"}).exit_code, 0);
  RunResult again = Pack({"-o", "t/old.run", "-r", "t"});
  EXPECT_TRUE(again.exited && again.exit_code == 3) << again.Describe();
  EXPECT_EQ(again.err,
            "vordex-pack: skipping t/old.run: it is the output being "
            "written\n");
  std::string bytes = ReadFile(dir_.Join("t/old.run"));
  std::string summary = Summary("t/old.run", bytes, 500);
  summary.insert(summary.size() - 1, "; 1 input skipped");
  EXPECT_EQ(again.out, AddingLines(bytes) + summary);
  std::vector<ListedEntry> entries = ListEntries(bytes);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "t/a.txt");
}

TEST_F(SafetyTest, LinksInAWalkAreFollowedOrNamedAndSkipped) {
  Put("t/real/x.txt", Text(300, 2));
  Put("t/*star?.txt", Text(200, 3));
  ASSERT_EQ(symlink("real", dir_.Join("t/dirlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir_.Join("t/dangling").c_str()), 0);
  ASSERT_EQ(symlink("self", dir_.Join("t/self").c_str()), 0);
  ASSERT_EQ(symlink("..", dir_.Join("t/real/up").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.Join("t/pipe").c_str(), 0644), 0);
  RunResult r = Pack({"-o", "out.run", "-r", "t"});
  EXPECT_TRUE(r.exited && r.exit_code == 3) << r.Describe();
  EXPECT_EQ(r.err,
            "vordex-pack: skipping t/dangling: the link cannot be followed: "
            "No such file or directory\n"
            "vordex-pack: skipping t/dirlink/up: a link back to a folder that "
            "holds it (a loop)\n"
            "vordex-pack: skipping t/pipe: a FIFO\n"
            "vordex-pack: skipping t/real/up: a link back to a folder that "
            "holds it (a loop)\n"
            "vordex-pack: skipping t/self: the link cannot be followed: Too "
            "many levels of symbolic links\n");
  std::string bytes = ReadFile(dir_.Join("out.run"));
  std::string summary = Summary("out.run", bytes, 300 + 300 + 200);
  summary.insert(summary.size() - 1, "; 5 inputs skipped");
  EXPECT_EQ(r.out, AddingLines(bytes) + summary);
  std::vector<std::string> names;
  for (const ListedEntry& entry : ListEntries(bytes))
    names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"t/*star?.txt", "t/dirlink/x.txt",
                                             "t/real/x.txt"}));
  RunResult tested = Tool("unzip", {"-tq", "out.run"});
  EXPECT_EQ(tested.exit_code, 0) << tested.Describe();
}

TEST_F(SafetyTest, AnUnreadableFolderIsNamedItselfAndSkipped) {
  Put("n/a.txt", "a\n");
  Put("n/sub/b.txt", "b\n");
  ASSERT_EQ(chmod(dir_.Join("n/sub").c_str(), 0), 0);
  std::vector<std::string> words;
  if (geteuid() == 0) {
    words = WithoutCapabilities();
    if (words.empty()) GTEST_SKIP() << "root reads any folder (no setpriv)";
  }
  words.insert(words.end(), {VORDEX_PACK_PATH, "-o", "out.run", "-r", "n"});
  RunResult r = RunProgram(words[0], {words.begin() + 1, words.end()});
  chmod(dir_.Join("n/sub").c_str(), 0755);
  EXPECT_TRUE(r.exited && r.exit_code == 3) << r.Describe();
  EXPECT_EQ(r.err,
            "vordex-pack: skipping n/sub: cannot read the folder: Permission "
            "denied\n");
  std::vector<ListedEntry> entries =
      ListEntries(ReadFile(dir_.Join("out.run")));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "n/a.txt");
}

TEST_F(SafetyTest, CleanedNamesAreReportedUnlessQuiet) {
  std::string absolute = Put("a.txt", "a\n");
  Put("sub/b.txt", "b\n");
  RunResult r = Pack({"-o", "out.run", absolute, "sub/../sub/b.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.Describe();
  EXPECT_EQ(r.err, "vordex-pack: " + absolute + " is stored as " +
                       absolute.substr(1) +
                       "\nvordex-pack: sub/../sub/b.txt is stored as "
                       "sub/b.txt\n");
  RunResult quiet =
      Pack({"-q", "-o", "quiet.run", absolute, "sub/../sub/b.txt"});
  EXPECT_TRUE(Quiet(quiet));
}

// A name is shown with its control bytes made visible, so that no file name
// can move the cursor or retitle the terminal; it is stored as it is.
TEST_F(SafetyTest, NamesWithControlBytesAreShownEscaped) {
  Put("t/e\x1b[1mx.txt", "x");
  ASSERT_EQ(symlink("nowhere", dir_.Join("t/l\a").c_str()), 0);
  RunResult r = Pack({"-o", "out.run", "-r", "t"});
  EXPECT_TRUE(r.exited && r.exit_code == 3) << r.Describe();
  EXPECT_EQ(r.err,
            "vordex-pack: skipping t/l^G: the link cannot be followed: No "
            "such file or directory\n");
  std::string bytes = ReadFile(dir_.Join("out.run"));
  std::string summary = Summary("out.run", bytes, 1);
  summary.insert(summary.size() - 1, "; 1 input skipped");
  EXPECT_EQ(r.out, "  adding: t/e^[[1mx.txt (stored 0%)\n" + summary);
  std::vector<ListedEntry> entries = ListEntries(bytes);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "t/e\x1b[1mx.txt");
}

TEST_F(SafetyTest, TheOutputKeepsTheModeOfTheFileItReplaces) {
  Put("a.txt", "a\n");
  const struct {
    const char* name;
    int existing_mode;  // -1: no file there before
    mode_t umask;
    int mode;
  } rows[] = {
      {"new, umask 022", -1, 022, 0755},
      {"new, umask 077", -1, 077, 0700},
      {"replacing a private file", 0700, 022, 0700},
      {"replacing a read-only one", 0444, 022, 0444},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    unlink(dir_.Join("out.run").c_str());
    if (row.existing_mode >= 0) Put("out.run", "old", row.existing_mode);
    RunResult r = RunProgram(VORDEX_PACK_PATH, {"-q", "-o", "out.run", "a.txt"},
                             row.umask);
    EXPECT_TRUE(Quiet(r));
    struct stat info;
    ASSERT_EQ(stat(dir_.Join("out.run").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(row.mode));
    EXPECT_NE(ReadFile(dir_.Join("out.run")), "old");
  }
}

// bash starts the builder as a job of its own (set -m, so that it does not
// ignore SIGINT and SIGQUIT as a plain background job would), waits for
// the temporary file, sends the signal and reports how the builder ended.
std::string SignalScript(const std::string& pack, const std::string& signal,
                         const std::string& before) {
  return before + "set -m; '" + pack +
         "' -q -9 -o out.run big.txt & pid=$!; "
         "while ! ls .out.run.* >/dev/null 2>&1; do sleep 0.01; done; "
         "kill -" +
         signal + " $pid; wait $pid; echo \"status $?\"";
}

TEST_F(SafetyTest, ASignalTakesTheTemporaryFileAlongAndLeavesTheOldOutput) {
  Put("big.txt", Text(4 << 20, 9));
  const struct {
    const char* signal;
    int number;
  } rows[] = {{"INT", 2},   {"QUIT", 3},  {"TERM", 15}, {"HUP", 1},
              {"XFSZ", 25}, {"USR1", 10}, {"ALRM", 14}, {"RTMIN+3", 37}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.signal);
    Put("out.run", "the old output");
    const std::vector<std::string> listed = ListTree(dir_.path());
    RunResult r =
        Tool("bash", {"-c", SignalScript(VORDEX_PACK_PATH, row.signal, "")});
    EXPECT_EQ(r.out, "status " + std::to_string(128 + row.number) + "\n")
        << r.Describe();
    EXPECT_EQ(ListTree(dir_.path()), listed) << "a temporary file was left";
    EXPECT_EQ(ReadFile(dir_.Join("out.run")), "the old output");
  }
}

TEST_F(SafetyTest, ASignalIgnoredAtTheStartStaysIgnored) {
  // As nohup starts a program: SIGHUP ignored.
  Put("big.txt", Text(4 << 20, 9));
  RunResult r = Tool(
      "bash", {"-c", SignalScript(VORDEX_PACK_PATH, "HUP", "trap '' HUP; ")});
  EXPECT_EQ(r.out, "status 0\n") << r.Describe();
  RunResult tested = Tool("unzip", {"-tq", "out.run"});
  EXPECT_EQ(tested.exit_code, 0) << tested.Describe();
}

// AddressSanitizer reserves terabytes of address space for its shadow
// memory: a program of that build cannot even start under a limit of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// The builder run by bash under limits (ulimit's words) on its address
// space and on the stack every thread it starts reserves.
RunResult PackLimited(SafetyTest& test, const std::string& limits,
                      std::vector<std::string> args) {
  std::vector<std::string> words = {"-c", limits + "; exec \"$0\" \"$@\"",
                                    VORDEX_PACK_PATH};
  words.insert(words.end(), args.begin(), args.end());
  return test.Tool("bash", words);
}

TEST_F(SafetyTest, RunningOutOfMemoryEndsTheRunAndLeavesTheOldOutput) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs the space";
  Put("big.txt", Text(6 << 20, 12));
  for (int i = 0; i < 12; ++i)
    Put("many/f" + std::to_string(i) + ".txt", Text(400000, 40 + i));
  // 12 MB holds the program and its libraries, and little more; small
  // stacks let every thread start, so that any of them may be the one that
  // finds no memory.
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* named;  // the start of the input the message names
  } rows[] = {
      {"the calling thread alone", {"-T", "1", "big.txt"}, "big.txt"},
      {"shrinking measured beside", {"-T", "2", "big.txt"}, "big.txt"},
      {"small entries on workers", {"-T", "4", "-r", "many"}, "many/f"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Put("out.run", "the old output");
    const std::vector<std::string> listed = ListTree(dir_.path());
    std::vector<std::string> args = {"-q", "-o", "out.run"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    RunResult r = PackLimited(*this, "ulimit -s 512; ulimit -v 12288", args);
    EXPECT_EQ(r.exit_code, 1) << r.Describe();
    const std::string prefix = std::string("vordex-pack: ") + row.named;
    const std::string suffix = ": out of memory\n";
    EXPECT_TRUE(r.err.compare(0, prefix.size(), prefix) == 0 &&
                r.err.size() > suffix.size() &&
                r.err.compare(r.err.size() - suffix.size(), suffix.size(),
                              suffix) == 0 &&
                std::count(r.err.begin(), r.err.end(), '\n') == 1)
        << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListTree(dir_.path()), listed) << "a temporary file was left";
    EXPECT_EQ(ReadFile(dir_.Join("out.run")), "the old output");
  }
}

TEST_F(SafetyTest, ThreadsThatCannotStartLeaveTheSameArchive) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs the space";
  struct rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) != 0 ||
      (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < (1u << 30)))
    GTEST_SKIP() << "the stack limit cannot be raised to 1 GiB";
  // Workers for the small entries, and a measuring thread beside the large
  // one.
  Put("in/big.txt", Text(3 << 20, 13));
  for (int i = 0; i < 8; ++i)
    Put("in/f" + std::to_string(i) + ".txt", Text(30000, 50 + i));
  ASSERT_TRUE(Quiet(Pack({"-q", "-T", "1", "-o", "one.run", "-r", "in"})));
  // Every thread's stack would take 1 GiB of a space of 400 MB: none
  // starts, and the calling thread does all the work.
  RunResult r = PackLimited(*this, "ulimit -s 1048576; ulimit -v 409600",
                            {"-q", "-T", "8", "-o", "none.run", "-r", "in"});
  ASSERT_TRUE(Quiet(r));
  EXPECT_EQ(ReadFile(dir_.Join("none.run")), ReadFile(dir_.Join("one.run")));
}

TEST_F(SafetyTest, UsageErrorsAreOneLineAndAPointerToHelp) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } rows[] = {
      {{"-o", "out.run", "--bogus", "a.txt"}, "unknown option --bogus"},
      {{"a.txt"}, "no output given (-o OUTPUT)"},
      {{"-o", "out.run", "-m", "deflate", "a.txt"},
       "unknown method 'deflate' (best, implode, shrink or store)"},
      {{"-o", "out.exe", "--target", "dos", "a.txt"},
       "unknown target 'dos' (linux or windows)"},
      {{"-o", "out.exe", "--target", "windows", "--stub", "s", "a.txt"},
       "--target and --stub cannot be used together"},
  };
  for (const auto& row : rows) {
    RunResult r = Pack(row.args);
    EXPECT_TRUE(r.exited && r.exit_code == 2) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("vordex-pack: ") + row.err +
                         "\nTry 'vordex-pack --help' for more information.\n");
  }
}

}  // namespace
}  // namespace pack_e2e
