// The one test that every hostile table instantiates: build, run (in each
// keyboard setting the case allows), and compare console, exit code, the
// terminal's mode and the whole scratch root.
#include "e2e/hostile/hostile_case.h"

#include <dirent.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace e2e {
namespace {

// Replaces each occurrence of `marker`. The search resumes behind the inserted value, so a value
// that itself contains the marker is not expanded again. `marker` must not be empty, or the loop
// would never end.
std::string Substituted(std::string text, const std::string& marker,
                        const std::string& value) {
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

// Paths are cut after 200 bytes because the tables use names of up to 65,535 bytes, which would
// bury the failure message.
std::string Listed(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    text += "  " +
            Printable(path.size() > 200 ? path.substr(0, 200) + "..." : path) +
            "\n";
  }
  return text;
}

::testing::AssertionResult SameTerminalMode(const RunResult& run) {
  const struct termios& a = run.terminal_before;
  const struct termios& b = run.terminal_after;
  // Compared field by field, since padding bytes in the struct could differ without meaning
  // anything.
  if (a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
      a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
      std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "terminal left with lflag 0x" << b.c_lflag
         << " iflag 0x" << b.c_iflag << " (was lflag 0x" << a.c_lflag
         << " iflag 0x" << a.c_iflag << ")";
}

const char* KeyboardName(Keyboard keyboard) {
  return keyboard == Keyboard::kNone ? "without a keyboard"
                                     : "on a pseudo-terminal";
}

// Returns void because ASSERT_TRUE leaves the function with a plain return; the caller carries on
// after that.
void RunOnce(const HostileCase& c, Keyboard keyboard) {
  SCOPED_TRACE(KeyboardName(keyboard));
  std::map<std::string, bool> existed;
  // Taken before the run, so that a file the machine already had, such as /etc/x, is neither
  // blamed on the program nor deleted below.
  for (const std::string& path : c.never) existed[path] = Exists(path);

  TempDir root;
  root.MakeDir("work");
  if (c.setup) c.setup(root);
  // The archive follows the stub in one file, so its stored offsets start at the stub's size.
  const std::string program = WriteSelfExtractor(root, c.archive(StubSize()));
  RunOptions options;
  options.args = c.args;
  options.working_dir = root.Join("work");
  options.keyboard = keyboard;
  options.keys = c.keys;
  for (const auto& [name, value] : c.env) {
    options.env.push_back({name, Substituted(value, "@ROOT@", root.path())});
  }
  // A hang is a failure in its own right; no case comes anywhere near this.
  options.timeout_ms = 8000;
  RunResult run = test_support::Run(program, options);

  EXPECT_FALSE(run.timed_out) << run.Describe();
  std::string shown = Substituted(c.shown, "@ARCHIVE@", ShownPath(program));
  shown = Substituted(shown, "@ROOT@", root.path());
  EXPECT_TRUE(Ended(run, c.exit_code, Searching(program) + shown));
  if (keyboard == Keyboard::kTerminal) {
    // Without a terminal the file checks below are skipped too.
    ASSERT_TRUE(run.terminal_available) << "no pseudo-terminal could be made";
    EXPECT_EQ(run.steps_done, c.keys.size()) << run.Describe();
    EXPECT_TRUE(SameTerminalMode(run));
  }

  std::vector<std::string> expected = {"sfx", "work/"};
  for (const Node& node : c.after) expected.push_back(node.path);
  // The lists are compared element by element, while a case may name its nodes in any order.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> found = ListTree(root.path());
  EXPECT_EQ(found, expected) << "the scratch root holds\n"
                             << Listed(found) << "instead of\n"
                             << Listed(expected);
  for (const Node& node : c.after) {
    if (!node.content && !node.size) continue;
    struct stat info;
    // lstat does not follow a symbolic link, so a link standing where a file belongs is never read
    // through.
    if (lstat(root.Join(node.path).c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;  // the listing has already told
    }
    std::string got = ReadFile(root.Join(node.path));
    if (!node.content) {
      EXPECT_EQ(got.size(), *node.size) << node.path;
      continue;
    }
    // A plain comparison inside EXPECT_TRUE keeps a mismatch of large files down to 300 bytes from
    // each side.
    EXPECT_TRUE(got == *node.content)
        << node.path << " holds " << got.size() << " bytes\n"
        << Printable(got.substr(0, 300)) << "\ninstead of "
        << node.content->size() << " bytes\n"
        << Printable(node.content->substr(0, 300));
  }
  for (const std::string& path : c.never) {
    if (existed[path]) continue;
    EXPECT_FALSE(Exists(path))
        << path << " was written outside the output folder";
    // Removed so that the next run does not find it in `existed` and skip the check.
    unlink(path.c_str());
  }
}

}  // namespace

// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The lambda keeps its own copy of `zip`, so the table can be set up before the base is known, and
// each run builds the bytes anew.
std::function<std::string(uint32_t)> Zip(ZipArchive zip) {
  return [zip](uint32_t base) { return zip.Build(base); };
}

void PatchU16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

// Low half first: 0x12345678 at 10 puts 78 56 at 10 and 34 12 at 12. All four bytes must already
// exist, as nothing here grows the string.
void PatchU32(std::string* bytes, size_t at, uint32_t value) {
  PatchU16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  PatchU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

TEST_P(HostileTest, EndsAsExpectedAndWritesOnlyInsideTheOutputFolder) {
  const HostileCase& c = GetParam();
  if (c.linux_only && WindowsStubUnderTest()) GTEST_SKIP() << c.linux_only;
  switch (c.answering) {
    case Answering::kEither:
      ASSERT_TRUE(c.keys.empty()) << "a case without questions types nothing";
      // Each call makes its own scratch root, so the second run meets no files from the first.
      RunOnce(c, Keyboard::kNone);
      RunOnce(c, Keyboard::kTerminal);
      break;
    case Answering::kNoKeyboard:
      RunOnce(c, Keyboard::kNone);
      break;
    case Answering::kTerminal:
      RunOnce(c, Keyboard::kTerminal);
      break;
  }
}

}  // namespace e2e
