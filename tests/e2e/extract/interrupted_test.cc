// A run that a signal ends while a file is being written: that file is
// removed first, as after a full disk (a truncated file with a fresh time
// would pass a later -n run as newer), the files finished before it stay,
// and the console shows everything written before the signal. The signal is
// sent by a library preloaded into the program, right after its first write
// to the file, so that it always falls in the middle.
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/extract/extract_test_util.h"

namespace e2e {
namespace {

struct InterruptCase {
  const char* name;
  int signal;
  bool replacing;  // BIG.DAT is there before and -o replaces it
};
void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptedTest : public SelfExtractorTest,
                        public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptedTest, TheFileBeingWrittenIsRemoved) {
  // vordex.exe has its own test: Ctrl-C is the one such signal on Windows.
  if (WindowsStubUnderTest()) GTEST_SKIP() << kPosixOnly;
  const InterruptCase& c = GetParam();
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ZipArchive archive;
  archive.entries = {Stored("ONE.TXT", "one"), Stored("BIG.DAT", big),
                     Stored("LAST.TXT", "never")};
  if (c.replacing) dir_.WriteFile("BIG.DAT", "the old file");
  path_ = WriteSelfExtractor(dir_, archive);
  RunOptions options = NoKeyboard();
  options.env = {{"LD_PRELOAD", VORDEX_PRELOAD_FAULTS_PATH},
                 {"VORDEX_SIGNAL_AFTER_WRITE_TO", "BIG.DAT"},
                 {"VORDEX_SIGNAL_NUMBER", std::to_string(c.signal)}};
  RunResult run = RunFile(path_, {"-o"}, options);
  EXPECT_FALSE(run.exited) << run.Describe();
  EXPECT_EQ(run.signal, c.signal) << run.Describe();
  EXPECT_EQ(Printable(run.out),
            Printable(Searching(path_) +
                      "\r\n Extracting: ONE.TXT  \r\n Extracting: BIG.DAT  "));
  EXPECT_EQ(ListTree(dir_.path()),
            (std::vector<std::string>{"ONE.TXT", "sfx"}));

  // What the user would run next: the entry is extracted again, whole.
  run = RunFile(path_, {"-n"}, NoKeyboard());
  EXPECT_TRUE(Ended(run, 0,
                    Searching(path_) + "\r\n Extracting: BIG.DAT  \r\n"
                                       " Extracting: LAST.TXT  \r\n"));
  EXPECT_EQ(ReadFile(dir_.Join("BIG.DAT")), big);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedTest,
    ::testing::Values(InterruptCase{"CtrlC", SIGINT, false},
                      InterruptCase{"CtrlCReplacingAFile", SIGINT, true},
                      InterruptCase{"Term", SIGTERM, true},
                      InterruptCase{"Hangup", SIGHUP, false},
                      InterruptCase{"Quit", SIGQUIT, false},
                      InterruptCase{"User1", SIGUSR1, false},
                      InterruptCase{"Alarm", SIGALRM, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
