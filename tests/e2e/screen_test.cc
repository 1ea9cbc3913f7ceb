// The stub on a real terminal, read back as the terminal drew it (tmux runs a
// shell in a window of a chosen size): stored names that try to drive the
// terminal, Ctrl-Z and fg at a question, and the paged display filling the
// window it runs in.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"
#include "support/screen.h"

namespace e2e {
namespace {

class ScreenTest : public SelfExtractorTest {
 protected:
  void SetUp() override {
    if (WindowsStubUnderTest()) {
      GTEST_SKIP() << "the window runs a Linux shell, and vordex.exe's console "
                      "would be the one Wine draws";
    }
    if (!Screen::Available()) {
      GTEST_SKIP() << "tmux is not installed: the tests of what the screen "
                      "shows need it";
    }
  }
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The rows from the first to the last that holds anything.
std::vector<std::string> Drawn(std::vector<std::string> rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  return {rows.begin() + static_cast<long>(first), rows.end()};
}

::testing::AssertionResult NoAttributes(const Screen& screen) {
  if (screen.Rows(true) == screen.Rows()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the screen has colours or hidden text:\n"
         << Printable(screen.Text());
}

// Every name shows as the line the program printed, with its control bytes
// made visible: no line is erased, nothing moves, nothing is hidden or
// coloured, and the window keeps its title.
TEST_F(ScreenTest, NamesCannotDriveTheTerminal) {
  ZipArchive archive;
  ZipEntry bad = Stored("BAD.TXT", "damaged");
  bad.crc32 = 1;
  archive.entries = {bad,
                     Stored("\x1b[1A\x1b[2KERASED", "x"),
                     Stored("\x1b]2;owned\x07TITLE", "x"),
                     Stored("HIDE\x1b[8m", "x"),
                     Stored("CSI\xc2\x9b"
                            "31mRED",
                            "x"),
                     Stored("\x1b[31mCOLOUR\x1b[H", "x")};
  path_ = WriteSelfExtractor(dir_, archive);
  const RunResult piped = RunFile(path_, {"-t"}, NoKeyboard());
  ASSERT_TRUE(piped.exited) << piped.Describe();
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.Describe();
  std::vector<std::string> expected = {"$ ./sfx -t"};
  size_t widest = 0;
  for (const std::string& line : LinesOf(piped.out)) {
    expected.push_back(line);
    widest = std::max(widest, line.size());
  }
  expected.push_back("$");

  Screen screen(static_cast<int>(widest) + 20,
                static_cast<int>(expected.size()) + 5, dir_.path());
  const std::string title = screen.Title();
  screen.Run("./sfx -t");
  ASSERT_TRUE(screen.WaitFor(" has errors!")) << screen.Text();
  ASSERT_TRUE(screen.WaitForPrompt()) << screen.Text();
  EXPECT_EQ(Drawn(screen.Rows()), expected);
  EXPECT_TRUE(NoAttributes(screen));
  EXPECT_EQ(screen.Title(), title);
}

// A name that would hide what follows cannot hide the question about it.
TEST_F(ScreenTest, OverwriteQuestionStaysReadable) {
  const std::string hiding = "HIDE\x1b[8m\x1b[?25l";
  dir_.WriteFile(hiding, "kept");
  ZipArchive archive;
  archive.entries = {Stored(hiding, "replaced")};
  path_ = WriteSelfExtractor(dir_, archive);
  Screen screen(160, 20, dir_.path());
  screen.Run("./sfx");
  const std::string question =
      "VORDEX: (W18) Warning! HIDE^[[8m^[[?25l already exists.  Overwrite "
      "(y/n)?";
  ASSERT_TRUE(screen.WaitFor(question)) << screen.Text();
  EXPECT_TRUE(NoAttributes(screen));
  screen.Type("n");
  ASSERT_TRUE(screen.WaitForPrompt()) << screen.Text();
  EXPECT_TRUE(screen.WaitFor(question + "n"));
  EXPECT_EQ(ReadFile(dir_.Join(hiding)), "kept");
}

bool HasRowPair(const std::vector<std::string>& rows, const std::string& first,
                const std::string& second) {
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (rows[i] == first && rows[i + 1] == second) return true;
  }
  return false;
}

// Ctrl-Z at a question gives the shell a terminal that echoes and ends lines
// at Enter; after fg the question takes a single key again, without Enter.
TEST_F(ScreenTest, StoppedAtAQuestionAndContinued) {
  ZipArchive archive;
  archive.comment = "Go?\x13";
  archive.entries = {Stored("A.TXT", "a")};
  path_ = WriteSelfExtractor(dir_, archive);
  Screen screen(160, 30, dir_.path());
  screen.Run("./sfx");
  ASSERT_TRUE(screen.WaitFor("Do you want to extract these files now (y/n)?"))
      << screen.Text();
  screen.Press("C-z");
  ASSERT_TRUE(screen.WaitForPrompt()) << screen.Text();
  screen.Run("echo typed");
  ASSERT_TRUE(screen.WaitUntil([](const std::vector<std::string>& rows) {
    return HasRowPair(rows, "$ echo typed", "typed");
  })) << screen.Text();

  screen.Run("fg");
  ASSERT_TRUE(screen.WaitFor("./sfx")) << screen.Text();
  usleep(500000);  // the program is continued and has set single keys again
  screen.Type("y");
  ASSERT_TRUE(screen.WaitFor(" Extracting: A.TXT")) << screen.Text();
  ASSERT_TRUE(screen.WaitForPrompt()) << screen.Text();
  // The answer is echoed where the cursor stands after the shell's lines.
  EXPECT_TRUE(HasRowPair(screen.Rows(), "./sfx", "y")) << screen.Text();
  EXPECT_EQ(ReadFile(dir_.Join("A.TXT")), "a");
  screen.Run("echo again");
  EXPECT_TRUE(screen.WaitUntil([](const std::vector<std::string>& rows) {
    return HasRowPair(rows, "$ echo again", "again");
  })) << screen.Text();
}

// Lines of 90 characters, numbered, to be shown with -cm.
const int kPagedLines = 40;
std::string Numbered(int i) {
  std::string line = "line " + std::to_string(i + 1);
  return line + std::string(90 - line.size(), '.');
}

ZipArchive PagedFile() {
  std::string content;
  for (int i = 0; i < kPagedLines; ++i) content += Numbered(i) + "\r\n";
  ZipArchive archive;
  archive.entries = {Stored("LINES.TXT", content)};
  return archive;
}

bool EndsWithMorePrompt(const std::vector<std::string>& rows) {
  return !rows.empty() && rows.back().rfind("More -(", 0) == 0 &&
         rows.back().size() > 20 &&
         rows.back().substr(rows.back().size() - 16) == "Esc to skip file";
}

// The rows expected above a More prompt: `blank_and_progress` for the first
// screen, then the numbered lines from `first` to `last`.
std::vector<std::string> Page(bool first_screen, int first, int last) {
  std::vector<std::string> rows;
  if (first_screen) {
    rows = {" Extracting: LINES.TXT  <to console>", ""};
  }
  for (int i = first; i <= last; ++i) rows.push_back(Numbered(i));
  return rows;
}

std::vector<std::string> AbovePrompt(const std::vector<std::string>& rows) {
  return {rows.begin(), rows.end() - 1};
}

// A window of 15 rows of 100 columns: each screen fills the 14 rows above
// the prompt and lines of 90 characters take one row each, so no line
// scrolls away unseen.
TEST_F(ScreenTest, PagerFillsTheWindowItRunsIn) {
  path_ = WriteSelfExtractor(dir_, PagedFile());
  Screen screen(100, 15, dir_.path());
  screen.Run("./sfx -cm");
  ASSERT_TRUE(screen.WaitUntil(EndsWithMorePrompt)) << screen.Text();
  EXPECT_EQ(AbovePrompt(screen.Rows()), Page(true, 0, 11));

  screen.Type(" ");
  ASSERT_TRUE(screen.WaitUntil([](const std::vector<std::string>& rows) {
    return EndsWithMorePrompt(rows) && rows[0] == Numbered(12);
  })) << screen.Text();
  EXPECT_EQ(AbovePrompt(screen.Rows()), Page(false, 12, 25));

  screen.Press("Enter");  // one more line
  ASSERT_TRUE(screen.WaitUntil([](const std::vector<std::string>& rows) {
    return EndsWithMorePrompt(rows) && rows[0] == Numbered(13);
  })) << screen.Text();
  EXPECT_EQ(AbovePrompt(screen.Rows()), Page(false, 13, 26));

  screen.Press("Escape");
  EXPECT_TRUE(screen.WaitForPrompt()) << screen.Text();
}

// A window taller than the file: no More prompt at all, every line in view
// at the end-of-file pause.
TEST_F(ScreenTest, PagerInATallWindowShowsTheWholeFile) {
  path_ = WriteSelfExtractor(dir_, PagedFile());
  Screen screen(100, 50, dir_.path());
  screen.Run("./sfx -cm");
  ASSERT_TRUE(screen.WaitFor("End of File - Press any key to continue"))
      << screen.Text();
  const std::string text = screen.Text();
  EXPECT_EQ(text.find("More -("), std::string::npos) << text;
  for (int i = 0; i < kPagedLines; ++i) {
    EXPECT_NE(text.find(Numbered(i) + "\n"), std::string::npos) << i;
  }
  screen.Type(" ");
  EXPECT_TRUE(screen.WaitForPrompt()) << screen.Text();
}

}  // namespace
}  // namespace e2e
