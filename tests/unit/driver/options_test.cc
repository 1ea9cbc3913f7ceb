// Option parsing: one letter per argument, in order, last mode wins, and the
// printer sub-options with their device buffer.
#include "driver/options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver/run_settings.h"

namespace driver {
namespace {

struct Parsed {
  OptionOutcome outcome;
  Mode mode;
  bool overwrite, newer, directories, paging, escapes;
  std::string device;
  uint16_t printer_mode;
};

// Resets the settings for each case; the printer device buffer is left as an
// earlier -p made it, as within one run, so the printer cases run in order.
Parsed Parse(std::vector<std::string> words) {
  RunMode = Mode::kExtract;
  OverwriteExisting = NewerOnly = CreateDirectories = MorePaging =
      ShowCommentEscapes = false;
  PrinterDevice = "PRN";
  PrinterMode = 0;
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(&word[0]);
  OptionOutcome outcome =
      ParseOptions(static_cast<int>(arguments.size()), arguments.data());
  return {outcome,   RunMode,         OverwriteExisting, NewerOnly,
          CreateDirectories, MorePaging, ShowCommentEscapes, PrinterDevice,
          PrinterMode};
}

TEST(OptionsTest, SettingsFollowTheLettersInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    bool overwrite, newer, directories, paging;
  };
  const Case cases[] = {
      {{}, Mode::kExtract, false, false, false, false},
      {{"-t", "-c"}, Mode::kConsole, false, false, false, false},
      {{"-c", "-t"}, Mode::kTest, false, false, false, false},
      {{"-t", "-e"}, Mode::kTest, false, false, false, false},
      {{"/t"}, Mode::kTest, false, false, false, false},
      {{"/T"}, Mode::kTest, false, false, false, false},
      {{"-ct"}, Mode::kConsole, false, false, false, false},
      {{"-cM"}, Mode::kConsole, false, false, false, true},
      {{"-cm", "-t"}, Mode::kTest, false, false, false, true},
      {{"-cx"}, Mode::kConsole, false, false, false, false},
      {{"-ot"}, Mode::kExtract, true, false, false, false},
      {{"-N", "-d", "file", "-x"}, Mode::kExtract, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    Parsed p = Parse(c.arguments);
    EXPECT_EQ(p.outcome, OptionOutcome::kRun);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.overwrite, c.overwrite);
    EXPECT_EQ(p.newer, c.newer);
    EXPECT_EQ(p.directories, c.directories);
    EXPECT_EQ(p.paging, c.paging);
  }
}

TEST(OptionsTest, PrinterSubOptionsChooseTheDevice) {
  struct Case {
    const char* argument;
    const char* device;
    uint16_t printer_mode;
  };
  const Case cases[] = {
      {"-p", "PRN", 0},    {"-p2", "LPT2", 0}, {"-p4", "LPT4", 0},
      {"-pc", "COM1", 0},  {"-pc3", "COM3", 0},
      {"-p3c", "COM1", 0},  // the c comes last and copies COM1 over LPT3
      {"-pa", "PRN", 1},
      // The buffer keeps COM from -p3c: a digit changes only its last letter.
      {"-PB1", "COM1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Parsed p = Parse({c.argument});
    EXPECT_EQ(p.outcome, OptionOutcome::kRun);
    EXPECT_EQ(p.mode, Mode::kPrinter);
    EXPECT_EQ(p.printer_mode, c.printer_mode);
    EXPECT_EQ(p.device, c.device);
  }
}

TEST(OptionsTest, UnknownLettersAndLicenceEndTheParse) {
  EXPECT_EQ(Parse({"-"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"/"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-z"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-t", "-#"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-p5"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-p0"}).outcome, OptionOutcome::kShowUsage);
  EXPECT_EQ(Parse({"-l", "-z"}).outcome, OptionOutcome::kShowLicence);
  EXPECT_EQ(Parse({"-L", "file"}).outcome, OptionOutcome::kShowLicence);
  EXPECT_EQ(Parse({"-z", "-l"}).outcome, OptionOutcome::kShowUsage);
  // Arguments that are not options are left alone.
  EXPECT_EQ(Parse({"file", "dir/"}).outcome, OptionOutcome::kRun);
}

}  // namespace
}  // namespace driver
