// The command line through the real binary: usage and licence requests, the
// silencing first argument, and the option rules as far as a run shows them.
#include <string>
#include <vector>

#include "e2e/e2e_test_util.h"

namespace e2e {
namespace {

// Usage and licence end before the archive is opened, so they are run on the
// bare stub: a program that looked for its archive first would fail there.
struct RequestCase {
  const char* name;
  std::vector<std::string> args;
  bool licence;  // else usage
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class RequestTest : public SelfExtractorTest,
                    public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestTest, ShowsTheTextAndAddressAndEndsWithTen) {
  RunResult run = RunBytes("", GetParam().args);
  EXPECT_TRUE(Ended(run, 10, GetParam().licence ? kLicenceText : kUsageText));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestTest,
    ::testing::Values(
        RequestCase{"UnknownLetter", {"-z"}, false},
        RequestCase{"DashAlone", {"-"}, false},
        RequestCase{"QuestionMark", {"-?"}, false},
        // "-#" means silence only as the first argument.
        RequestCase{"SilenceAsLaterArgument", {"-t", "-#"}, false},
        RequestCase{"PrinterPortFive", {"-p5"}, false},
        RequestCase{"PrinterPortZero", {"-p0"}, false},
        RequestCase{"PrinterUnknownSubOption", {"-pa2x"}, false},
        RequestCase{
            "AfterValidOptionsAndFiles", {"-t", "FILE.TXT", "-o", "-k"}, false},
        // Options are handled in order: the first one that ends the run wins.
        RequestCase{"UsageBeforeLicence", {"-z", "-l"}, false},
        RequestCase{"Licence", {"-l"}, true},
        RequestCase{"LicenceUpperCase", {"-L"}, true},
        RequestCase{"LicenceSlashForm", {"/l"}, true},
        RequestCase{"LicenceFurtherLettersIgnored", {"-lz"}, true},
        RequestCase{"LicenceBeforeBadOption", {"-l", "-z"}, true},
        RequestCase{"LicenceAmongOptionsAndFiles",
                    {"-t", "A.TXT", "-l", "@missing.lst", "-z"},
                    true}),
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
    ::testing::Values(SilentCase{"Usage", {"-#", "-z"}, true, 10},
                      SilentCase{"LicenceAfterHashX", {"-#x", "-l"}, true, 10},
                      SilentCase{"NoArchive", {"-#"}, true, 3},
                      SilentCase{
                          "MissingListFile", {"-#", "@missing.lst"}, false, 9},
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
        ModeCase{"Default", {}, false}, ModeCase{"DashT", {"-t"}, true},
        ModeCase{"SlashT", {"/t"}, true}, ModeCase{"SlashUpperT", {"/T"}, true},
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
