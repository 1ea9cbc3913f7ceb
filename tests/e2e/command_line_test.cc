// The command line through the real binary: usage and licence requests, the
// silencing first argument, and the option rules as far as a run shows them.
#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {
namespace {

struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public SelfExtractorTest,
                        public ::testing::WithParamInterface<ArgsCase> {};

// Usage and licence end before the archive is opened, so they are run on the
// bare stub: a program that looked for its archive first would fail there.
class UsageTest : public CommandLineTest {};

TEST_P(UsageTest, ShowsUsageAndAddressAndEndsWithTen) {
  RunResult run = RunBytes("", GetParam().args);
  EXPECT_TRUE(Ended(run, 10, kUsageText));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, UsageTest,
    ::testing::Values(
        ArgsCase{"UnknownLetter", {"-z"}},
        ArgsCase{"DashAlone", {"-"}},
        ArgsCase{"SlashAlone", {"/"}},
        ArgsCase{"QuestionMark", {"-?"}},
        // "-#" means silence only as the first argument.
        ArgsCase{"SilenceAsLaterArgument", {"-t", "-#"}},
        ArgsCase{"PrinterPortFive", {"-p5"}},
        ArgsCase{"PrinterPortZero", {"-p0"}},
        ArgsCase{"PrinterUnknownSubOption", {"-pa2x"}},
        ArgsCase{"AfterValidOptionsAndFiles", {"-t", "FILE.TXT", "-o", "-k"}},
        // Options are handled in order: the first one that ends the run wins.
        ArgsCase{"UsageBeforeLicence", {"-z", "-l"}}),
    [](const auto& info) { return std::string(info.param.name); });

class LicenceTest : public CommandLineTest {};

TEST_P(LicenceTest, ShowsLicenceAndAddressAndEndsWithTen) {
  RunResult run = RunBytes("", GetParam().args);
  EXPECT_TRUE(Ended(run, 10, kLicenceText));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LicenceTest,
    ::testing::Values(ArgsCase{"Alone", {"-l"}},
                      ArgsCase{"UpperCase", {"-L"}},
                      ArgsCase{"SlashForm", {"/l"}},
                      ArgsCase{"FurtherLettersIgnored", {"-lz"}},
                      ArgsCase{"BeforeBadOption", {"-l", "-z"}},
                      ArgsCase{"AmongOptionsAndFiles",
                               {"-t", "A.TXT", "-l", "@missing.lst", "-z"}}),
    [](const auto& info) { return std::string(info.param.name); });

// After "-#" as the first argument nothing reaches standard output, while the
// exit codes stay what they would have been.
struct SilentCase {
  const char* name;
  std::vector<std::string> args;
  bool bare_stub;
  int exit_code;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentTest : public SelfExtractorTest,
                   public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentTest, PrintsNothingAndKeepsTheExitCode) {
  const SilentCase& param = GetParam();
  ZipArchive empty;
  RunResult run = param.bare_stub ? RunBytes("", param.args)
                                  : RunArchive(empty, param.args);
  EXPECT_TRUE(Ended(run, param.exit_code, ""));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SilentTest,
    ::testing::Values(
        SilentCase{"Usage", {"-#", "-z"}, true, 10},
        SilentCase{"LicenceAfterHashX", {"-#x", "-l"}, true, 10},
        SilentCase{"NoArchive", {"-#"}, true, 3},
        SilentCase{"MissingListFile", {"-#", "@missing.lst"}, false, 9},
        SilentCase{"NormalRun", {"-#x", "-t"}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Which run mode the options chose shows without extracting anything: a
// comment holding 0x13 asks for confirmation in every mode except Test, and
// with no keyboard the question is answered n.
struct ModeCase {
  const char* name;
  std::vector<std::string> args;
  bool test_mode;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeTest : public SelfExtractorTest,
                 public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, ConfirmationShowsWhetherTestModeWasChosen) {
  ZipArchive archive;
  archive.comment = "Sure?\x13";
  RunResult run = RunArchive(archive, GetParam().args);
  const std::string shown = Searching(path_) + " - Sure?";
  if (GetParam().test_mode) {
    EXPECT_TRUE(Ended(run, 0, shown + "\r\n"));
  } else {
    EXPECT_TRUE(Ended(run, 12, shown + kConfirmQuestion + "n\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ModeTest,
    ::testing::Values(
        ModeCase{"Default", {}, false},
        ModeCase{"DashT", {"-t"}, true},
        ModeCase{"SlashT", {"/t"}, true},
        ModeCase{"SlashUpperT", {"/T"}, true},
        ModeCase{"UpperT", {"-T"}, true},
        ModeCase{"TestThenConsole", {"-t", "-c"}, false},
        ModeCase{"ConsoleThenTest", {"-c", "-t"}, true},
        ModeCase{"TestThenPrinter", {"-t", "-p"}, false},
        ModeCase{"PrinterThenTest", {"-p", "-t"}, true},
        // Extracting is the default, but -e does not undo an earlier mode.
        ModeCase{"TestThenExtract", {"-t", "-e"}, true},
        ModeCase{"TestThenNoEffectX", {"-t", "-x"}, true},
        // One letter per argument: the rest of it is ignored.
        ModeCase{"ConsoleLetterFirst", {"-ct"}, false},
        ModeCase{"TestLetterFirst", {"-tc"}, true},
        ModeCase{"OverwriteLetterFirst", {"-ot"}, false},
        ModeCase{"TestWithTrailingText", {"-test"}, true},
        ModeCase{"OtherFlagsKeepExtract", {"-d", "-o", "-n", "-q"}, false},
        ModeCase{"PrinterPortFour", {"-p4"}, false},
        ModeCase{"PrinterComPortThree", {"-pc3"}, false},
        ModeCase{"PrinterPortThenCom", {"-p3c"}, false},
        ModeCase{"PrinterUpperCaseSubOptions", {"-pAB2"}, false},
        ModeCase{"ConsoleWithMore", {"-cM"}, false},
        ModeCase{"FileArgumentsMixedIn", {"NOMATCH", "-t", "OTHER"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
