// The confirmation question answered at a real (pseudo-)terminal: which keys
// decide, what is echoed, and that the terminal is given back in the mode it
// was in, also when the run is interrupted at the question.
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {
namespace {

class KeyboardTest : public SelfExtractorTest {
 protected:
  // An archive without entries whose comment asks for confirmation: a yes
  // ends the run at once with 0, so only the question is under test.
  RunResult Ask(std::vector<KeyStep> keys, std::vector<std::string> args = {}) {
    ZipArchive archive;
    archive.comment = "Extract?\x13";
    RunOptions options;
    options.keys = std::move(keys);
    RunResult run = RunArchive(archive, std::move(args), options);
    if (!run.terminal_available) {
      ADD_FAILURE() << "no pseudo-terminal could be made";
    }
    return run;
  }
  std::string Question() const {
    return Searching(path_) + " - Extract?" + kConfirmQuestion;
  }
};

::testing::AssertionResult TerminalRestored(const RunResult& run) {
  const tcflag_t kept = ICANON | ECHO | ISIG;
  if ((run.terminal_after.c_lflag & kept) == kept &&
      run.terminal_after.c_lflag == run.terminal_before.c_lflag &&
      run.terminal_after.c_iflag == run.terminal_before.c_iflag) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "terminal left with lflag 0x"
         << run.terminal_after.c_lflag << " iflag 0x"
         << run.terminal_after.c_iflag << " (was lflag 0x"
         << run.terminal_before.c_lflag << " iflag 0x"
         << run.terminal_before.c_iflag << ")";
}

struct AnswerCase {
  const char* name;
  std::vector<std::string> keys;  // typed one group per key read
  bool yes;
  bool lone_escape = false;  // an Esc typed on its own, then another key
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerTest : public KeyboardTest,
                   public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, OnlyYAndNDecideAndTheLowerCaseLetterIsEchoed) {
  if (WindowsStubUnderTest() && GetParam().lone_escape) {
    GTEST_SKIP() << "Wine's console reads Esc and the key typed after it as "
                    "one Alt key whenever it reads them together, which a "
                    "loaded machine makes likely";
  }
  std::vector<KeyStep> steps;
  for (const std::string& keys : GetParam().keys) {
    // Each group is typed while the program reads a key, after a pause that
    // lets an escape sequence before it be taken as one key.
    KeyStep step = TypeWhenReading(keys);
    step.delay_ms = steps.empty() ? 0 : 300;
    steps.push_back(step);
  }
  steps.front().wait_for = kConfirmQuestion;
  RunResult run = Ask(steps);
  if (GetParam().yes) {
    EXPECT_TRUE(Ended(run, 0, Question() + "y\r\n\r\n"));
  } else {
    EXPECT_TRUE(Ended(run, 12, Question() + "n\r\n"));
  }
  // Keys are read without echo, ignored ones included.
  EXPECT_EQ(Printable(run.terminal_out), "");
  EXPECT_TRUE(TerminalRestored(run));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerTest,
    ::testing::Values(
        AnswerCase{"LowerN", {"n"}, false}, AnswerCase{"UpperN", {"N"}, false},
        AnswerCase{"LowerY", {"y"}, true}, AnswerCase{"UpperY", {"Y"}, true},
        AnswerCase{"OtherKeysIgnoredThenY", {"x", "q\r 1;", "Y"}, true},
        AnswerCase{"EnterAndEscIgnoredThenN", {"\r", "\x1b", "n"}, false, true},
        // An arrow key is one key without a character, whatever its bytes.
        AnswerCase{"ArrowKeyIgnoredThenY", {"\x1b[A", "y"}, true},
        // Keys typed ahead are taken as they come: the first decisive one wins.
        AnswerCase{"TypedAheadFirstDecisiveWins", {"zyn"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, NoQuestionInTestMode) {
  RunResult run = Ask({}, {"-t"});
  EXPECT_TRUE(Ended(run, 0, Searching(path_) + " - Extract?\r\n"));
}

// After "-#" the question is not shown, but it is still asked and decides.
TEST_F(KeyboardTest, SilencedQuestionStillWaitsAndDecides) {
  RunResult no = Ask({TypeWhenReading("n")}, {"-#"});
  EXPECT_TRUE(Ended(no, 12, ""));
  EXPECT_EQ(no.steps_done, 1u);
  RunResult yes = Ask({TypeWhenReading("x"), TypeWhenReading("Y")}, {"-#"});
  EXPECT_TRUE(Ended(yes, 0, ""));
  EXPECT_EQ(yes.steps_done, 2u);
}

// The run may end while the terminal is in single-key mode; the mode must be
// given back before the signal takes its course.
TEST_F(KeyboardTest, SignalAtTheQuestionRestoresTheTerminal) {
  if (WindowsStubUnderTest()) GTEST_SKIP() << kPosixOnly;
  struct {
    const char* how;
    const char* keys;
    int signal;
  } cases[] = {
      {"Ctrl-C", "\x03", SIGINT},
      {"Ctrl-\\", "\x1c", SIGQUIT},
      {"kill TERM", "", SIGTERM},
      {"kill HUP", "", SIGHUP},
      // Signals nobody thinks of when guarding a terminal end the run too.
      {"kill USR1", "", SIGUSR1},
      {"kill USR2", "", SIGUSR2},
      {"kill ALRM", "", SIGALRM},
      {"kill PROF", "", SIGPROF},
      {"kill a real-time signal", "", SIGRTMIN + 3},
  };
  for (const auto& c : cases) {
    KeyStep interrupt = TypeWhenReading(c.keys);
    interrupt.wait_for = kConfirmQuestion;
    interrupt.signal = c.keys[0] ? 0 : c.signal;
    RunResult run = Ask({interrupt});
    EXPECT_FALSE(run.exited) << c.how << ": " << run.Describe();
    EXPECT_EQ(run.signal, c.signal) << c.how << ": " << run.Describe();
    EXPECT_EQ(Printable(run.out), Printable(Question())) << c.how;
    EXPECT_TRUE(TerminalRestored(run)) << c.how;
  }
}

// A stop at the question gives the terminal back; continued, the question
// goes on in single-key mode, so the y is taken without Enter. (Here no shell
// controls the program's process group, so the stop itself is void, as it
// would be for any such group; the shell's side is in screen_test.cc.)
TEST_F(KeyboardTest, StopAndContinueAtTheQuestionGoOnWithSingleKeys) {
  for (int stop : {SIGTSTP, SIGCONT}) {
    KeyStep signal_step = TypeWhenReading("");
    signal_step.wait_for = kConfirmQuestion;
    signal_step.signal = stop;
    KeyStep answer = TypeWhenReading("y");
    answer.delay_ms = 100;
    RunResult run = Ask({signal_step, answer});
    EXPECT_TRUE(Ended(run, 0, Question() + "y\r\n\r\n")) << stop;
    EXPECT_TRUE(TerminalRestored(run)) << stop;
  }
}

}  // namespace
}  // namespace e2e
